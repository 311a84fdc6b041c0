/*
 * Keeps circular doubly linked rings of G3RoofVertex, each reached through the one vertex carrying
 * the head flag. Appending walks to that head and links the new vertex just before it, so vertices
 * land at the ring's end in call order. CopyRing relies on this to rebuild a ring in the same
 * order with the copy of the head first.
 */
#include <trelvik/terrain/detail/G3RoofRing.h>

#include <trelvik/foundation/GMatrix.h>
#include <trelvik/terrain/G3RoofVertex.h>

namespace trelvik {
namespace detail {

void AppendToRing(G3RoofVertex** head, G3RoofVertex* v, const double* plane, int pitchIndex) {
    if (plane != nullptr) {
        v->SetPlane(plane);
        v->SetPitchIndex(pitchIndex);
    }
    // For an empty ring, v's own links are not touched here.
    if (*head == nullptr) {
        v->SetHead(true);
        *head = v;
        return;
    }
    G3RoofVertex* h = FindRingHead(*head);
    // A ring with no head flag leaves v unlinked.
    if (h == nullptr) return;
    v->SetHead(false);
    InsertBefore(h, v);
}

G3RoofVertex* FindRingHead(G3RoofVertex* v) {
    if (v == nullptr) return nullptr;
    G3RoofVertex* w = v;
    // The do-while tests v itself first and stops after one full lap.
    do {
        if (w->IsHead()) return w;
        w = w->GetNext();
    } while (w != v);
    return nullptr;
}

void UnlinkVertex(G3RoofVertex* v) {
    G3RoofVertex* p = v->GetPrev();
    G3RoofVertex* n = v->GetNext();
    p->SetNext(n);
    n->SetPrev(p);
}

void InsertBefore(G3RoofVertex* at, G3RoofVertex* v) {
    G3RoofVertex* p = at->GetPrev();
    p->SetNext(v);
    v->SetPrev(p);
    v->SetNext(at);
    at->SetPrev(v);
}

void DeleteRingVertices(G3RoofVertex* v) {
    G3RoofVertex* w = v->GetNext();
    while (w != v) {
        G3RoofVertex* n = w->GetNext();
        delete w;
        w = n;
    }
    // The survivor is closed on itself so none of its links point at a freed vertex.
    v->SetNext(v);
    v->SetPrev(v);
}

void DeleteRing(G3RoofVertex* v) {
    if (v == nullptr) return;
    DeleteRingVertices(v);
    delete v;
}

G3RoofVertex* CopyRing(G3RoofVertex* head) {
    if (head == nullptr) return nullptr;
    G3RoofVertex* out = nullptr;
    G3RoofVertex* v = head;
    do {
        G3RoofVertex* c = new G3RoofVertex(v);
        // A null plane keeps each copy's own plane and pitch; AppendToRing sets only the first
        // copy's head flag.
        AppendToRing(&out, c, nullptr, 0);
        v = v->GetNext();
    } while (v != head);
    return out;
}

int CountRing(const G3RoofVertex* head) {
    if (head == nullptr) return 0;
    int n = 0;
    const G3RoofVertex* v = head;
    do {
        ++n;
        v = v->GetNext();
    } while (v != head);
    return n;
}

bool RingLongerThan(G3RoofVertex* ring, int n) {
    G3RoofVertex* v = ring;
    // At most n steps: with n 3 a ring of 3 wraps back at k 2 and gives false, while a ring of 4
    // ends the loop and gives true.
    for (int k = 0; k < n; ++k) {
        v = v->GetNext();
        if (v == ring) return false;
    }
    return true;
}

void GetEdgePoints(G3RoofVertex* v, G3Point** from, G3Point** to) {
    *from = &v->GetPrev()->GetPoint();
    *to = &v->GetPoint();
}

void EdgeDirection(const G3RoofVertex* v, double d[3]) {
    V3Diff(v->GetPoint().GetXYZ(), v->GetPrev()->GetPoint().GetXYZ(), d);
    V3Normalize(d);
}

G3RoofVertex* DetachedCopy(const G3RoofVertex* v) {
    G3RoofVertex* c = new G3RoofVertex(v);
    c->SetHead(false);
    c->SetConsumed(false);
    return c;
}

}  // namespace detail
}  // namespace trelvik
