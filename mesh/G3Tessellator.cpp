/*
 * Wraps one GLU tessellator and turns its output into single triangles. The constructor registers
 * begin, vertex and end callbacks that receive the object itself as their polygon data.
 * BeginPolygon opens a polygon with one contour, AddVertex feeds it, and EndPolygon closes both,
 * while GLU calls OnBegin and OnVertex for each primitive. OnVertex unrolls triangles, strips and
 * fans into AddTriangle calls, using two buffered data pointers and a strip counter. A null handle
 * makes every operation return at once.
 */
#include <trelvik/mesh/G3Tessellator.h>

#include <GL/glu.h>

#include <trelvik/foundation/GObj.h>
#include <trelvik/mesh/G3Vertex.h>

namespace {

// GLU declares every callback as void (*)(void); the real signature depends
// on the callback kind.
template <class F>
_GLUfuncptr AsGluCallback(F f) {
    // The cast changes only the declared type: GLU still calls the function with the arguments of
    // the kind it is registered under, so each lambda below must match its kind exactly.
    return reinterpret_cast<_GLUfuncptr>(f);
}

typedef void(GLAPIENTRY* BeginData)(GLenum, void*);
typedef void(GLAPIENTRY* VertexData)(void*, void*);
typedef void(GLAPIENTRY* EndData)(void*);

}  // namespace

G3Tessellator::G3Tessellator()
    : handle(gluNewTess()), primitive(0), buffered(0), first(nullptr), second(nullptr), stripCount(0),
      open(false) {
    if (handle == nullptr) return;
    gluTessCallback(handle, GLU_TESS_BEGIN_DATA,
                    AsGluCallback(static_cast<BeginData>([](GLenum p, void* self) { OnBegin(p, self); })));
    gluTessCallback(handle, GLU_TESS_VERTEX_DATA,
                    AsGluCallback(static_cast<VertexData>([](void* d, void* self) { OnVertex(d, self); })));
    gluTessCallback(handle, GLU_TESS_END_DATA, AsGluCallback(static_cast<EndData>([](void* self) { OnEnd(self); })));
}

G3Tessellator::~G3Tessellator() {
    if (handle == nullptr) return;
    // A polygon still open is closed first so that GLU releases its mesh.
    if (open) {
        gluTessEndContour(handle);
        gluTessEndPolygon(handle);
    }
    gluDeleteTess(handle);
}

void G3Tessellator::BeginPolygon() {
    buffered = 0;
    // A second BeginPolygon while one is open starts no new GLU polygon, so vertices already fed
    // stay in it.
    if (handle == nullptr || open) return;
    open = true;
    gluTessBeginPolygon(handle, this);
    gluTessBeginContour(handle);
}

void G3Tessellator::BeginPolygon(int, int) { BeginPolygon(); }

void G3Tessellator::EndPolygon() {
    if (handle == nullptr || !open) return;
    open = false;
    gluTessEndContour(handle);
    gluTessEndPolygon(handle);
}

void G3Tessellator::AddTriangle(void*, void*, void*) {}

void G3Tessellator::SetOption(int) {}

void G3Tessellator::AddVertex(G3Vertex* vertex, void* data) {
    if (handle == nullptr || !open) return;
    gluTessVertex(handle, vertex->GetXYZ(), data);
}

void G3Tessellator::OnBegin(unsigned int type, void* self) {
    G3Tessellator* t = static_cast<G3Tessellator*>(self);
    t->primitive = type;
    // A new primitive must never pair with vertices left buffered from the previous one.
    t->buffered = 0;
}

void G3Tessellator::OnEnd(void*) {}

void G3Tessellator::OnVertex(void* data, void* self) {
    G3Tessellator* t = static_cast<G3Tessellator*>(self);
    switch (t->primitive) {
    case GL_TRIANGLES:
        if (t->buffered < 2) {
            (t->buffered == 0 ? t->first : t->second) = data;
            ++t->buffered;
            return;
        }
        // Every third vertex closes a triangle: vertices 1 to 6 give (1,2,3) and (4,5,6).
        t->AddTriangle(t->first, t->second, data);
        t->buffered = 0;
        return;
    case GL_TRIANGLE_STRIP:
        if (t->buffered < 2) {
            (t->buffered == 0 ? t->first : t->second) = data;
            if (++t->buffered == 2) t->stripCount = 0;
            return;
        }
        // Every second triangle of a strip runs the other way round.
        if (t->stripCount % 2 == 0) t->AddTriangle(t->first, t->second, data);
        else t->AddTriangle(data, t->second, t->first);
        // For a strip a, b, c, d this yields (a,b,c) and then (d,c,b), which is (c,b,d) rotated.
        ++t->stripCount;
        t->first = t->second;
        t->second = data;
        return;
    case GL_TRIANGLE_FAN:
        if (t->buffered < 2) {
            (t->buffered == 0 ? t->first : t->second) = data;
            ++t->buffered;
            return;
        }
        t->AddTriangle(t->first, t->second, data);
        // The first vertex stays the hub: a fan a, b, c, d gives (a,b,c) and then (a,c,d).
        t->second = data;
        return;
    default:
        // Any other primitive type delivers no triangle.
        return;
    }
}
