#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "reporter/base/xml/xml_item.h"
#include "reporter/handling/log/entry_sections.h"

namespace rudevudid::capture {

// The XML renderings of the parts of a log entry (see CutEntrySections). Each fills `parent`
// with the elements read from its part; an empty part adds nothing.

// "Group" elements (ID, Label) with one "Line" (ID, Label, Value) per item.
void AddGeneralXml(TXMLItem& parent, std::string_view general);

// Turns the text of a protected name (base64 of the enciphered name) back into the name; empty
// when it cannot. Set up by whoever read the protected debug data and holds its key.
using ProtectedNameDecoder = std::function<std::string(std::string_view encoded)>;

// "ExceptionThread", "RunningThread" and nested "CallingThread" elements (ID, Priority, Class,
// MainThread) with one "Line" (Address, Module, Unit, Class, Procedure, Number, Offset) per
// row. Entries of versions below "5.0" have no header for the exception thread. With a
// `decoder`, protected names (units starting with "?") are shown as the names they stand for.
void AddCallStackXml(TXMLItem& parent, std::string_view callStack, std::string_view version,
                     const ProtectedNameDecoder& decoder = nullptr);

// One "Module" per row: Handle, Name, Description, Version, Size, Modified (rows of seven
// fields only), Path.
void AddModulesXml(TXMLItem& parent, std::string_view modules);

// One "Process" per row: ID, Name, Description, Version, Memory, Priority, Threads, Path.
void AddProcessesXml(TXMLItem& parent, std::string_view processes);

// One "Line" (Address, Command, Comment) per listing line; a ";" line is a comment only.
void AddAssemblerXml(TXMLItem& parent, std::string_view assembler);

// "Registers" with one attribute per register that has a value, "Stack" and "MemoryDump" with
// one "Line" per dump line. Reads both the 32-bit layout (8 hex digits) and the x86-64 one
// (16 hex digits) described in docs/report-format.md.
void AddCpuXml(TXMLItem& parent, std::string_view cpu);

// The "Log" element of one entry written by reporter version `version`, ending with CR LF.
std::string EntryXml(std::string_view entry, std::string_view version,
                     const ProtectedNameDecoder& decoder = nullptr);

}  // namespace rudevudid::capture
