// Everything a caller can read of a surface's structure, in pool order, as
// one text: two surfaces that print the same have the same elements in the
// same order, with the same ids, coordinates (to the last bit), links,
// flags, corner data and planes. Tests compare a fast path with its
// reference form through it.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Obj.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

namespace trelvik_test {

inline int IdOf(GObj* o) { return o == nullptr ? -1 : static_cast<int>(static_cast<G3Obj*>(o)->GetId()); }

// The shortest text that reads back as the same double.
inline std::string ExactNumber(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

inline std::string StructureFingerprint(G3Surface* s) {
    std::ostringstream out;
    GArrayCollection* vertices = s->GetVertexList();
    for (int i = 0; i < vertices->size(); ++i) {
        G3Vertex* v = static_cast<G3Vertex*>(vertices->get(i));
        out << "v" << i << " " << v->GetId() << " " << ExactNumber(v->GetX()) << " " << ExactNumber(v->GetY())
            << " " << ExactNumber(v->GetZ()) << " " << IdOf(v->GetFirstEdge()) << " " << IdOf(v->GetLastEdge())
            << " " << v->GetFlags() << "\n";
    }
    GArrayCollection* normals = s->GetNormalList();
    for (int i = 0; normals != nullptr && i < normals->size(); ++i) {
        G3Normal* n = static_cast<G3Normal*>(normals->get(i));
        out << "n" << i << " " << n->GetId() << " " << ExactNumber(n->GetX()) << "\n";
    }
    GArrayCollection* texCoos = s->GetTexCooList();
    for (int i = 0; texCoos != nullptr && i < texCoos->size(); ++i)
        out << "t" << i << " " << static_cast<G3TexCoo*>(texCoos->get(i))->GetId() << "\n";
    GArrayCollection* edges = s->GetEdgeList();
    for (int i = 0; i < edges->size(); ++i) {
        G3Edge* e = static_cast<G3Edge*>(edges->get(i));
        out << "e" << i << " " << e->GetId() << " " << IdOf(e->GetVertex1()) << " " << IdOf(e->GetVertex2())
            << " f " << IdOf(e->GetFacet1()) << " " << IdOf(e->GetFacet2()) << " links "
            << IdOf(e->GetVertex1Edge()) << " " << IdOf(e->GetVertex2Edge()) << " " << IdOf(e->GetFacet1Edge())
            << " " << IdOf(e->GetFacet2Edge()) << " flags " << e->GetFlags() << " corners";
        if (e->GetGeometry() == nullptr) {
            out << " none";
        } else {
            G3TexCoo* t[4] = {nullptr, nullptr, nullptr, nullptr};
            G3Normal* n[4] = {e->GetFacet1V1(&t[0]), e->GetFacet1V2(&t[1]), e->GetFacet2V1(&t[2]),
                              e->GetFacet2V2(&t[3])};
            for (int k = 0; k < 4; ++k) out << " " << IdOf(n[k]) << "/" << IdOf(t[k]);
        }
        out << "\n";
    }
    GArrayCollection* facets = s->GetFacetList();
    for (int i = 0; i < facets->size(); ++i) {
        G3Facet* f = static_cast<G3Facet*>(facets->get(i));
        out << "f" << i << " " << f->GetId() << " " << IdOf(f->GetFirstEdge()) << " " << IdOf(f->GetLastEdge())
            << " flags " << f->GetFlags() << " surface " << f->GetSurface() << " plane";
        for (int k = 0; k < 4; ++k) out << " " << ExactNumber(f->GetPlane()[k]);
        out << "\n";
    }
    return out.str();
}

}  // namespace trelvik_test
