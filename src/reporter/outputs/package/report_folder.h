#pragma once

#include <string>

namespace rudevudid::delivery {

// The folder in which private report folders are made, ending in "/": $XDG_RUNTIME_DIR, else
// $TMPDIR, else "/tmp/". A variable counts only when it names an absolute path of a folder
// that belongs to this process's user or to root and in which no one else can rename or
// remove what this user made (not writable by others, or sticky like /tmp).
std::string ReportTempFolder();

// The folder that holds the files of one exception's report while it is handled: made when
// the handling first needs it, with a name nobody can guess or take in advance and mode 0700
// (mkdtemp), so that no other user can read the report or plant anything in it, and the
// reports of programs failing at the same moment never mix. Removed with the files in it when
// the delivery ends, and at the latest when the object goes.
class ReportFolder {
  public:
    // In ReportTempFolder(), or in `base` (ending in "/") when it is not empty.
    explicit ReportFolder(std::string base = "");
    ~ReportFolder();
    ReportFolder(const ReportFolder&) = delete;
    ReportFolder& operator=(const ReportFolder&) = delete;

    // The folder's path ending in "/", made on the first call (in /tmp when it cannot be made
    // in ReportTempFolder()). Empty when it cannot be made at all: the report then goes without
    // files.
    const std::string& Path();

    // Removes the folder and every file in it; a later Path() makes a new folder.
    void Remove();

  private:
    std::string base_;
    std::string path_;
    bool tried_ = false;
};

}  // namespace rudevudid::delivery
