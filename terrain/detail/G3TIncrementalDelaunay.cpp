/*
 * Implements the two edits the header declares. AttachConstraint makes a new constraint edge on a
 * triangle side, or raises the mark of the edge already there. Flip rebonds the four outer sides
 * of two neighbouring triangles and moves any constraint edges along with them. It then rewrites
 * the corners of both triangles in place.
 */
#include <trelvik/terrain/detail/G3TIncrementalDelaunay.h>

namespace trelvik::detail {

void G3TIncrementalDelaunay::AttachConstraint(const G3TTriHandle& h, unsigned char mark)
{
    ::G3TVertex* o = h.Org();
    ::G3TVertex* d = h.Dest();
    // Only a mark of 0 is raised, so a vertex with any other mark keeps it. Null ends are skipped.
    if (o && o->GetMark() == 0)
        o->SetMark(1);
    if (d && d->GetMark() == 0)
        d->SetMark(1);

    const G3TEdgeHandle existing = h.EdgeOnSide();
    if (existing.IsDummy() || existing.IsNull()) {
        G3TEdge* e = m_pMesh->MakeEdge(d, o);
        h.AttachEdge(G3TEdgeHandle(e, 0));
        G3TTriHandle across;
        across.Sym(h);
        if (!across.IsDummy() && !across.IsNull())
            across.AttachEdge(G3TEdgeHandle(e, 1));
        e->SetMark(mark);
    } else if (existing.GetEdge()->GetMark() == 0) {
        existing.GetEdge()->SetMark(1);
    }
}

bool G3TIncrementalDelaunay::Flip(G3TTriHandle& h)
{
    G3TTriHandle top;
    top.Sym(h);
    // Hull and constrained sides are refused. Stepping h to its next side lets a caller looping
    // over sides carry on.
    if (top.IsDummy() || top.IsNull() || !h.EdgeOnSide().IsDummy()) {
        h.Next();
        return false;
    }
    ::G3TVertex* r = h.Org();
    ::G3TVertex* l = h.Dest();
    ::G3TVertex* b = h.Apex();
    ::G3TVertex* f = top.Apex();

    G3TTriHandle topleft, topright, botleft, botright;
    topleft.Prev(top);
    topright.Next(top);
    botleft.Next(h);
    botright.Prev(h);
    G3TTriHandle toplcasing, toprcasing, botlcasing, botrcasing;
    toplcasing.Sym(topleft);
    toprcasing.Sym(topright);
    botlcasing.Sym(botleft);
    botrcasing.Sym(botright);

    // Each outer side keeps its slot but turns a quarter around the
    // quadrilateral. Bonding to a hull casing (dummy, 0) also points the
    // dummy triangle's entry at the slot that now holds the hull side, so
    // the entry stays a hull side seen from inside.
    topleft.Bond(botlcasing);
    botleft.Bond(botrcasing);
    botright.Bond(toprcasing);
    topright.Bond(toplcasing);

    // With no edges in the mesh, the four side lookups are skipped.
    if (m_pMesh->GetEdgeCount() > 0) {
        // All four edges are read before any move, because each move overwrites a slot that
        // another read needs.
        const G3TEdgeHandle toplsub = topleft.EdgeOnSide();
        const G3TEdgeHandle botlsub = botleft.EdgeOnSide();
        const G3TEdgeHandle botrsub = botright.EdgeOnSide();
        const G3TEdgeHandle toprsub = topright.EdgeOnSide();
        auto move = [](const G3TTriHandle& side, const G3TEdgeHandle& sub) {
            if (sub.IsDummy() || sub.IsNull())
                side.DetachEdge();
            else
                side.AttachEdge(sub);
        };
        move(topright, toplsub);
        move(topleft, botlsub);
        move(botleft, botrsub);
        move(botright, toprsub);
    }

    // The corners are set last, because the handles above still read the old corners through h and
    // top.
    h.SetVertices(f, b, r);
    top.SetVertices(b, f, l);
    return true;
}

} // namespace trelvik::detail
