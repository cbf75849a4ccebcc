/*
 * Writes a stored block or a version text into a program file, either by cutting the file at an
 * old appended block and appending the new one, or by having objcopy add or update an ELF section
 * filled from a temporary file. WriteStoredBlock opens the program as a byte source to choose the
 * path: an existing or unreadable section is updated, an appended block is replaced in place, and
 * anything else gets a new section. RunProgram runs objcopy and waits for it, while a
 * TemporaryFile holds the section bytes for that run and removes them afterwards. DefaultObjcopy
 * and BuildTime supply the tools' defaults from the environment.
 */
#include "stored_block_writer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "reporter/config/storage/elf_section.h"
#include "reporter/handling/report/module_version.h"

// The current environment, handed to the spawned objcopy.
extern char** environ;

namespace rudevudid::tools {
namespace {

using capture::StoredBlock;

// argv points into `arguments`, which outlives the call. posix_spawnp searches PATH for
// arguments[0] and returns its error code directly rather than through errno. waitpid is retried
// when interrupted. A signal or a nonzero exit becomes an error that names the last argument, the
// program file.
void RunProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (spawned != 0) {
        throw std::runtime_error("Cannot run " + arguments[0] + ": " + std::strerror(spawned));
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("Lost " + arguments[0] + ": " + std::strerror(errno));
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(arguments[0] + " failed on " + arguments.back() + ".");
    }
}

// A file of our own for the section's bytes, removed when done.
class TemporaryFile {
  public:
    // mkstemp replaces the XXXXXX in path_ in place and creates the file. TMPDIR is used when it
    // is set and not empty. The bytes go out in one write, and a short write counts as failure.
    // The file is unlinked before throwing, because the destructor does not run when a constructor
    // throws.
    explicit TemporaryFile(const std::string& bytes) {
        const char* folder = std::getenv("TMPDIR");
        path_ = std::string(folder && *folder ? folder : "/tmp") + "/rddata-XXXXXX";
        const int fd = mkstemp(path_.data());
        if (fd < 0) {
            throw std::runtime_error("Cannot create a temporary file: " +
                                     std::string(std::strerror(errno)));
        }
        const bool written =
            write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        close(fd);
        if (!written) {
            unlink(path_.c_str());
            throw std::runtime_error("Cannot write the temporary file " + path_ + ".");
        }
    }
    // Copying is deleted so that only one object ever unlinks a given path.
    ~TemporaryFile() { unlink(path_.c_str()); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Truncating at `start` removes the old block and everything after it; the new serialized block is
// then appended at that offset.
void ReplaceAppendedBlock(const std::string& program, uint64_t start, const StoredBlock& block) {
    if (truncate(program.c_str(), static_cast<off_t>(start)) != 0) {
        throw std::runtime_error("Cannot cut the old block from " + program + ": " +
                                 std::strerror(errno));
    }
    std::ofstream file(program, std::ios::binary | std::ios::app);
    const std::string bytes = capture::SerializeAppendedStoredBlock(block);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.flush();
    // Checked after flush so that write errors held in the buffer are reported as well.
    if (!file) {
        throw std::runtime_error("Cannot write the block into " + program + ".");
    }
}

std::unique_ptr<capture::ByteSource> OpenProgram(const std::string& program) {
    auto file = capture::OpenFileByteSource(program);
    if (!file) {
        throw std::runtime_error("Cannot open " + program + ".");
    }
    return file;
}

// Whether the program has the section; one that is there but damaged counts, to be replaced.
bool HasSection(const capture::ByteSource& file, const char* name) {
    // A section that fails to parse counts as present, so it is updated in place rather than added
    // a second time.
    try {
        return capture::FindElfSection(file, name).has_value();
    } catch (const std::exception&) {
        return true;
    }
}

// Puts `bytes` into the program as the section `name`, replacing the section when the program
// has one (`present`), else adding it; the section is not loaded into memory.
void WriteFileSection(const std::string& program, const std::string& name, bool present,
                      const std::string& bytes, const std::string& objcopy) {
    // Kept alive until RunProgram returns, because objcopy reads the bytes through this path.
    const TemporaryFile section(bytes);
    const std::string source = name + "=" + section.path();
    if (present) {
        RunProgram({objcopy, "--update-section", source, program});
    } else {
        // The flags leave out alloc, so the new section takes no space in the loaded program's
        // memory.
        RunProgram({objcopy, "--add-section", source, "--set-section-flags",
                    name + "=contents,readonly", program});
    }
}

}  // namespace

// A non-empty RUDEVUDID_OBJCOPY in the environment comes first, then the value built into the
// tool; if that is empty, plain "objcopy" is looked up on PATH.
std::string DefaultObjcopy() {
    const char* chosen = std::getenv("RUDEVUDID_OBJCOPY");
    if (chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
    const std::string built = RUDEVUDID_OBJCOPY;
    return built.empty() ? "objcopy" : built;
}

void WriteStoredBlock(const std::string& program, const StoredBlock& block,
                      const std::string& objcopy) {
    const auto file = OpenProgram(program);
    const bool hasSection = HasSection(*file, capture::kStoredBlockSectionName);
    if (!hasSection) {
        // A block appended to the file is replaced in place.
        capture::StoredBlockLocation where;
        bool appended = false;
        // Read errors are swallowed and count as "not appended", so the program gets a new
        // section. The form check keeps a block found in any other form from being cut away.
        try {
            appended = capture::ReadStoredBlock(*file, true, &where).has_value() &&
                       where.form == capture::StoredBlockForm::kAppended;
        } catch (const std::exception&) {
        }
        if (appended) {
            ReplaceAppendedBlock(program, where.offset, block);
            return;
        }
    }
    WriteFileSection(program, capture::kStoredBlockSectionName, hasSection,
                     capture::SerializeStoredBlockSection(block), objcopy);
}

void WriteModuleVersion(const std::string& program, const std::string& version,
                        const std::string& objcopy) {
    // The text is checked before the file is opened, so an invalid version leaves the program
    // unchanged.
    if (!capture::IsModuleVersionText(version)) {
        throw std::runtime_error("The version must be one line of 1 to " +
                                 std::to_string(capture::kMaxModuleVersionLength) +
                                 " printable characters.");
    }
    const auto file = OpenProgram(program);
    WriteFileSection(program, capture::kModuleVersionSectionName,
                     HasSection(*file, capture::kModuleVersionSectionName), version, objcopy);
}

// SOURCE_DATE_EPOCH counts only as a whole, non-negative decimal number. A value such as "12abc"
// or "-5" is ignored without a message, and the current time is used.
std::time_t BuildTime() {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (epoch != nullptr && *epoch != '\0') {
        char* end = nullptr;
        const long long seconds = std::strtoll(epoch, &end, 10);
        if (end != nullptr && *end == '\0' && seconds >= 0) {
            return static_cast<std::time_t>(seconds);
        }
    }
    return std::time(nullptr);
}

}  // namespace rudevudid::tools
