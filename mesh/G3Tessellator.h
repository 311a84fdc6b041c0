// Wrappers of GLU's polygon tessellator that hand out triangles.
#ifndef TRELVIK_MESH_G3TESSELLATOR_H
#define TRELVIK_MESH_G3TESSELLATOR_H

#include <trelvik/foundation/TrelvikExport.h>

struct GLUtesselator;
class G3Vertex;

// One GLU tessellator object. A polygon is one contour of vertices fed
// between BeginPolygon and EndPolygon, tessellated with GLU's defaults (odd
// winding rule); EndPolygon delivers the result to AddTriangle, one call per
// triangle with the data pointers of its three vertices, strips and fans
// unrolled with their orientation kept.
//
// The GLU callbacks receive this object as their polygon data, so any
// number of tessellators may work side by side. GLU keeps the data pointers
// given to AddVertex (not the coordinates, which it copies): the caller keeps
// them valid until EndPolygon has returned.
//
// A loop that crosses itself, or has no area, gives no triangle: GLU makes
// no new vertices here (no combine callback is registered).
//
// Not copyable: the object owns its GLU handle.
class TRELVIK_API G3Tessellator {
public:
    // Makes the GLU tessellator and registers the callbacks. When GLU cannot
    // make one, every operation does nothing.
    G3Tessellator();
    G3Tessellator(const G3Tessellator&) = delete;
    G3Tessellator& operator=(const G3Tessellator&) = delete;
    // Releases the GLU tessellator.
    virtual ~G3Tessellator();

    // Starts a polygon: the vertex buffer empties.
    virtual void BeginPolygon();
    // The same; the projection axes are not used (GLU finds the plane).
    virtual void BeginPolygon(int xAxis, int yAxis);
    // Tessellates the polygon fed since BeginPolygon; the triangles arrive
    // through AddTriangle before it returns.
    virtual void EndPolygon();
    // Receives one triangle; does nothing here.
    virtual void AddTriangle(void* a, void* b, void* c);
    // Reserved; does nothing and is never called.
    virtual void SetOption(int value);

    // Feeds one vertex of the polygon: its coordinates and the data pointer
    // that the triangles will carry for it. Only between BeginPolygon and
    // EndPolygon.
    void AddVertex(G3Vertex* vertex, void* data);

protected:
    // GLU callbacks (the polygon data is the tessellator).
    static void OnBegin(unsigned int primitive, void* self);
    static void OnVertex(void* data, void* self);
    static void OnEnd(void* self);

    GLUtesselator* handle;
    // Primitive type of GLU's current begin callback.
    unsigned int primitive;
    // Buffered vertices (0 to 2) of the current primitive.
    int buffered;
    void* first;
    void* second;
    // Triangles of the current strip so far (decides the turn of the next).
    int stripCount;
    // Between BeginPolygon and EndPolygon.
    bool open;
};

#endif
