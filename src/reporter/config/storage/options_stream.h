#pragma once

#include <cstdint>
#include <string_view>

// The stored options layout itself is written and read by TRurudoModuleOptions::SaveToStream and
// LoadFromStream (options/module_options.h); these are the version rules it follows, open for the
// stored block and for tests.
namespace rudevudid::capture {

// Versions 600, 601 and 602 were written with one digit short: they are 6000 to 6002.
int NormalizedOptionsVersion(int version);

// Whether options of this stored version can be read (0 up to kOptionsVersion, after the
// mapping above).
bool OptionsVersionReadable(int version);

// Whether text `index` of CustomTexts is present in options stored by `version`; texts that a
// version does not hold keep their value.
bool TextStoredInVersion(int index, int version);

// GeneralItems of versions below 6000, stored in 4 (below 500) or 5 bytes: the items that later
// versions added are inserted, switched on, at their places.
uint64_t ConvertOldGeneralItems(std::string_view stored, int version);

}  // namespace rudevudid::capture
