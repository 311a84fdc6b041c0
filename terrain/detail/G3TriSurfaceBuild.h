// How G3TriInterface::GetSurface builds a fresh surface.
#ifndef TRELVIK_TERRAIN_DETAIL_G3TRISURFACEBUILD_H
#define TRELVIK_TERRAIN_DETAIL_G3TRISURFACEBUILD_H

namespace trelvik::detail {

// GetSurface into a surface with nothing in it first tries to give each
// group of exactly coincident kernel vertices one surface vertex, made at
// the place (and with the id) that the vertex kept by the merge of
// coincident vertices ends with, so that the merge has nothing left to do.
// With false it always takes the plain form: a surface vertex per kernel
// vertex, then the merge. Both give the same surface; the plain form stays
// as the reference of the tests. Answers the previous setting.
bool SetTriSurfaceDirectBuild(bool on);
// How many GetSurface calls took the direct form so far.
long TriSurfaceDirectBuilds();

}  // namespace trelvik::detail

#endif
