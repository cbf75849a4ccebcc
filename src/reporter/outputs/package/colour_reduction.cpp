/*
 * Reduces an RGB picture to an indexed one of at most 256 colours in two passes over its 3-byte
 * pixels. The first pass feeds every pixel to an Octree, which merges nodes whenever its leaf
 * count passes 256. The second maps each pixel to an index through NearestColour, which is built
 * from the tree's finished palette. Octree nodes are addressed by index in one vector, with a free
 * list and per-depth reducible stacks threaded through nextReducible.
 */
#include "reporter/outputs/package/colour_reduction.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace rudevudid::delivery {

namespace {

constexpr int kMaxColours = 256;
constexpr int kLeafDepth = 8;
constexpr int32_t kNone = -1;

// A leaf holds the pixel count and channel sums of the colours it stands for; nextReducible links
// a node into its reducible stack or, once deleted, into the free list.
struct OctreeNode {
    bool leaf = false;
    uint32_t pixelCount = 0;
    uint64_t redSum = 0;
    uint64_t greenSum = 0;
    uint64_t blueSum = 0;
    int32_t children[8] = {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
    int32_t nextReducible = kNone;
};

// The octree with its reducible lists (one stack per depth, newest first). Nodes live in one
// vector; deleted ones are reused, so the tree never holds more than a few thousand nodes.
class Octree {
  public:
    Octree() { root_ = NewNode(0); }

    void Insert(uint8_t red, uint8_t green, uint8_t blue) {
        int32_t node = root_;
        for (int depth = 0; !nodes_[node].leaf; ++depth) {
            const int shift = 7 - depth;
            // Each level takes one bit of each channel, red highest: at depth 0, red 200, green
            // 100 and blue 30 have top bits 1, 0 and 0 and go to child 4.
            const int child =
                (((red >> shift) & 1) << 2) | (((green >> shift) & 1) << 1) | ((blue >> shift) & 1);
            int32_t next = nodes_[node].children[child];
            if (next == kNone) {
                // A node made at depth 8 is a leaf, which ends the loop; a node already reduced at
                // a smaller depth is a leaf too and takes the pixel there.
                next = NewNode(depth + 1);
                nodes_[node].children[child] = next;
            }
            node = next;
        }
        OctreeNode& leaf = nodes_[node];
        ++leaf.pixelCount;
        leaf.redSum += red;
        leaf.greenSum += green;
        leaf.blueSum += blue;
        // Merging a node with a single child leaves the count unchanged, so reducing repeats until
        // at most 256 leaves remain.
        while (leafCount_ > kMaxColours) {
            Reduce();
        }
    }

    // The leaves in depth-first order, children 0 to 7.
    int Palette(std::array<PaletteColour, 256>& palette) const {
        int count = 0;
        AddLeaves(root_, palette, count);
        return count;
    }

  private:
    int32_t NewNode(int depth) {
        int32_t index;
        if (free_ != kNone) {
            index = free_;
            // A free node's nextReducible holds the next free index, so it is read before the node
            // is reset.
            free_ = nodes_[index].nextReducible;
            nodes_[index] = OctreeNode{};
        } else {
            index = static_cast<int32_t>(nodes_.size());
            nodes_.emplace_back();
        }
        if (depth == kLeafDepth) {
            nodes_[index].leaf = true;
            ++leafCount_;
        } else {
            nodes_[index].nextReducible = reducible_[depth];
            reducible_[depth] = index;
        }
        return index;
    }

    void Reduce() {
        int depth = kLeafDepth - 1;
        // Taking the deepest nonempty stack means every child of the chosen node is already a
        // leaf, since a non-leaf child would still be on a deeper stack; depth 0 holds only the
        // root.
        while (depth > 0 && reducible_[depth] == kNone) {
            --depth;
        }
        const int32_t index = reducible_[depth];
        reducible_[depth] = nodes_[index].nextReducible;
        int children = 0;
        for (int32_t& child : nodes_[index].children) {
            if (child == kNone) {
                continue;
            }
            OctreeNode& node = nodes_[index];
            const OctreeNode& merged = nodes_[child];
            node.pixelCount += merged.pixelCount;
            node.redSum += merged.redSum;
            node.greenSum += merged.greenSum;
            node.blueSum += merged.blueSum;
            // Merged children go on the free list and their slots are cleared, so a later insert
            // below this node stops at it; k merged leaves lower the count by k minus 1.
            nodes_[child].nextReducible = free_;
            free_ = child;
            child = kNone;
            ++children;
        }
        nodes_[index].leaf = true;
        leafCount_ -= children - 1;
    }

    void AddLeaves(int32_t index, std::array<PaletteColour, 256>& palette, int& count) const {
        const OctreeNode& node = nodes_[index];
        if (node.leaf) {
            // Each colour is the integer mean of its pixels; the count guard keeps writes within
            // the 256 entries.
            if (count < kMaxColours && node.pixelCount > 0) {
                palette[count++] =
                    PaletteColour{static_cast<uint8_t>(node.redSum / node.pixelCount),
                                  static_cast<uint8_t>(node.greenSum / node.pixelCount),
                                  static_cast<uint8_t>(node.blueSum / node.pixelCount)};
            }
            return;
        }
        for (int32_t child : node.children) {
            if (child != kNone) {
                AddLeaves(child, palette, count);
            }
        }
    }

    std::vector<OctreeNode> nodes_;
    int32_t reducible_[kLeafDepth] = {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
    int32_t free_ = kNone;
    int32_t root_ = kNone;
    int leafCount_ = 0;
};

// Nearest palette colour (squared distance in RGB) for each pixel. Screens repeat few colours,
// so answers are cached by colour; a miss searches the palette sorted by red outwards from the
// closest red and stops once the red distance alone is larger than the best found.
class NearestColour {
  public:
    NearestColour(const std::array<PaletteColour, 256>& palette, int size) {
        for (int i = 0; i < size; ++i) {
            byRed_.push_back(
                Entry{palette[i].red, palette[i].green, palette[i].blue, static_cast<uint8_t>(i)});
        }
        std::sort(byRed_.begin(), byRed_.end(),
                  [](const Entry& a, const Entry& b) { return a.red < b.red; });
        cache_.assign(kCacheSize, CacheSlot{});
    }

    uint8_t Index(uint8_t red, uint8_t green, uint8_t blue) {
        const uint32_t key = (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue;
        // The 24-bit colour is hashed by multiplying and keeping the top 16 bits; colours that
        // collide overwrite each other's slot, so a slot caches only the last colour that used it.
        CacheSlot& slot = cache_[(key * 2654435761u) >> (32 - kCacheBits)];
        // Keys are stored plus one so that a zeroed slot never matches, even for black, whose key
        // is 0.
        if (slot.key != key + 1) {
            slot.key = key + 1;
            slot.index = Search(red, green, blue);
        }
        return slot.index;
    }

  private:
    struct Entry {
        uint8_t red, green, blue, index;
    };
    struct CacheSlot {
        uint32_t key = 0;  // colour + 1; 0 for an empty slot
        uint8_t index = 0;
    };
    static constexpr int kCacheBits = 16;
    static constexpr size_t kCacheSize = size_t{1} << kCacheBits;

    uint8_t Search(int red, int green, int blue) const {
        // A picture without pixels has an empty palette, and every lookup answers 0.
        if (byRed_.empty()) {
            return 0;
        }
        // start is the first entry whose red is not below the pixel's; the upward scan begins
        // there and the downward one just before it.
        const auto start =
            std::lower_bound(byRed_.begin(), byRed_.end(), red,
                             [](const Entry& entry, int value) { return entry.red < value; });
        int best = std::numeric_limits<int>::max();
        uint8_t bestIndex = 0;
        auto consider = [&](const Entry& entry) {
            const int dr = entry.red - red;
            const int dg = entry.green - green;
            const int db = entry.blue - blue;
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < best) {
                best = distance;
                bestIndex = entry.index;
            }
            // Entries further out in the sorted order differ more in red, so once the red term
            // alone reaches the best distance that direction ends; after an exact match, with best
            // 0, the other direction stops at its first entry.
            return dr * dr < best;
        };
        for (auto it = start; it != byRed_.end() && consider(*it); ++it) {
        }
        for (auto it = start; it != byRed_.begin() && consider(*(it - 1)); --it) {
        }
        return bestIndex;
    }

    std::vector<Entry> byRed_;
    std::vector<CacheSlot> cache_;
};

}  // namespace

IndexedPicture ReduceColours(const RgbPicture& picture) {
    IndexedPicture result;
    result.width = picture.width;
    result.height = picture.height;
    // The product is taken in size_t so large sizes do not overflow int; Insert reads each pixel
    // as red, green, blue.
    const size_t pixelCount = static_cast<size_t>(picture.width) * picture.height;
    Octree tree;
    const uint8_t* pixel = picture.pixels.data();
    for (size_t i = 0; i < pixelCount; ++i, pixel += 3) {
        tree.Insert(pixel[0], pixel[1], pixel[2]);
    }
    result.paletteSize = tree.Palette(result.palette);
    NearestColour nearest(result.palette, result.paletteSize);
    result.indices.resize(pixelCount);
    pixel = picture.pixels.data();
    for (size_t i = 0; i < pixelCount; ++i, pixel += 3) {
        result.indices[i] = nearest.Index(pixel[0], pixel[1], pixel[2]);
    }
    return result;
}

}  // namespace rudevudid::delivery
