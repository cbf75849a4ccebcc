/*
 * Prints the widest line built from the command-line arguments, where a line's width is its text
 * length times its copies. Each argument's copies equal its position, so for "ab c" the widths are
 * 2×1 and 1×2, and 2 is printed.
 */
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace counter {

struct Line {
    std::string text;
    int copies = 1;
};

inline int Width(const Line& line) {
    return static_cast<int>(line.text.size()) * line.copies;
}

int Widest(const std::vector<Line>& lines) {
    int widest = 0;
    for (const Line& line : lines) {
        if (line.copies < 0) {
            throw std::invalid_argument("negative copies");
        }
        widest = std::max(widest, Width(line));
    }
    return widest;
}

}  // namespace counter

int main(int argc, char** argv) {
    std::vector<counter::Line> lines;
    for (int i = 1; i < argc; ++i) {
        // Argument i becomes a line with i copies, so the first argument counts once.
        lines.push_back({argv[i], i});
    }
    std::printf("%d\n", counter::Widest(lines));
}
