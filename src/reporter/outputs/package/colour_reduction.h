#pragma once

#include "reporter/outputs/package/picture.h"

namespace rudevudid::delivery {

// Octree colour reduction to at most 256 colours: every pixel goes into the tree down to depth
// 8; whenever there are more than 256 leaves, the most recently made node of the deepest level
// that has one is merged into a leaf. The palette is the leaves in depth-first order (average
// colour of their pixels, integer division), and each pixel gets the index of the nearest
// palette colour. A picture with at most 256 distinct colours keeps them exactly.
IndexedPicture ReduceColours(const RgbPicture& picture);

}  // namespace rudevudid::delivery
