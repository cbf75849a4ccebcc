/*
 * Assembles a bug report from its inputs, with each step wrapped in BuildSection under its section
 * number so that a step that fails is reported to `failed` and the rest still run. The general
 * facts are filled in place in inputs.facts first. The module and process lists are gathered next,
 * only when the listing flag is set. Each section's text is then built in a fixed order into
 * ReportParts. MakeBugReport only joins the parts that MakeBugReportParts returns.
 */
#include "reporter/handling/report/report_builder.h"

#include <utility>

#include "reporter/handling/report/system_facts.h"

namespace rudevudid::capture {

std::string MakeBugReport(
    ReportInputs inputs,
    const std::function<void(int section, const std::string& message)>& failed) {
    return BugReportText(MakeBugReportParts(std::move(inputs), failed).parts);
}

BugReportParts MakeBugReportParts(
    ReportInputs inputs,
    const std::function<void(int section, const std::string& message)>& failed) {
    GeneralFacts& facts = inputs.facts;
    // Wraps a step that only fills facts so BuildSection can run it; the empty string it returns
    // is thrown away.
    const auto gather = [&](int section, const std::function<void()>& step) {
        BuildSection(
            section,
            [&] {
                step();
                return std::string();
            },
            failed);
    };
    gather(kSectionProcessFacts, [&] { GatherProcessFacts(facts, inputs.exceptionTime); });
    gather(kSectionUserFacts, [&] { GatherUserFacts(facts); });
    gather(kSectionComputerFacts, [&] { GatherComputerFacts(facts); });
    // Display facts are gathered only for a windowed program.
    if (inputs.windowed) {
        gather(kSectionDisplayFacts, [&] { GatherDisplayFacts(facts); });
    }
    gather(kSectionSystemFacts, [&] { GatherOperatingSystemFacts(facts); });
    gather(kSectionNetworkFacts, [&] { GatherNetworkFacts(facts); });

    const ReportTexts& texts = inputs.texts;
    const bool listed = (inputs.reportFlags & kReportModulesAndProcesses) != 0;
    const bool detailed = (inputs.reportFlags & kReportAssemblerAndCpu) != 0;
    BugReportParts made;
    ReportParts& parts = made.parts;
    if (listed) {
        // The lists are gathered under the same section numbers as their tables, so a failure
        // while gathering is reported under the section whose table it leaves empty.
        BuildSection(
            kSectionModules,
            [&] {
                made.modules = LoadedModules();
                return std::string();
            },
            failed);
        BuildSection(
            kSectionProcesses,
            [&] {
                made.processes = RunningProcesses();
                return std::string();
            },
            failed);
    }
    // Built after every facts step, so it uses whatever those steps managed to fill, even when
    // some of them failed.
    parts.general = GeneralSectionText(facts, inputs.items, texts, inputs.windowed);
    if (!inputs.customData.empty()) {
        parts.customSections.push_back(BuildSection(
            kSectionCustom, [&] { return CustomSectionText(inputs.customData, texts); }, failed));
    }
    parts.callStack = BuildSection(
        kSectionCallStack, [&] { return CallStackSectionText(inputs.stack, texts); }, failed);
    parts.modules = BuildSection(
        kSectionModules, [&] { return ModulesSectionText(made.modules, texts, listed); }, failed);
    // Built even with listing off; ProcessesSectionText then returns the caption alone and
    // made.processes stays empty.
    parts.processes = BuildSection(
        kSectionProcesses, [&] { return ProcessesSectionText(made.processes, texts, listed); },
        failed);
    // The plain caption is set first, so the section keeps a caption when the listing is skipped
    // or its step fails; caption and text are replaced only after AssemblerSectionText returns.
    parts.assemblerCaption = AssemblerCaptionOnly(texts);
    if (detailed && inputs.code != nullptr) {
        BuildSection(
            kSectionAssembler,
            [&] {
                const AssemblerSection listing =
                    AssemblerSectionText(inputs.exceptionAddress, *inputs.code, texts);
                parts.assemblerCaption = listing.caption;
                parts.assemblerText = listing.text;
                return std::string();
            },
            failed);
    }
    // Built whatever the flags are; `detailed` and the possibly absent registers are passed on as
    // they stand.
    parts.cpu = BuildSection(
        kSectionCpu,
        [&] {
            return CpuSectionText(inputs.registers, inputs.exceptionAddress, inputs.readMemory,
                                  texts, detailed);
        },
        failed);
    return made;
}

}  // namespace rudevudid::capture
