// Consumer of the installed package: pools, collections and sorting, and the
// box-minus-sphere difference the README shows.
#include <trelvik/Trelvik.h>

#include <cstdio>

// The collection sorts an array of GObj pointers, so each argument points at a pointer. The tag
// difference orders them, and the small tags used cannot overflow an int.
static int ByTag(const void* a, const void* b, const void*) {
    return static_cast<int>((*static_cast<GObj* const*>(a))->tag) - static_cast<int>((*static_cast<GObj* const*>(b))->tag);
}

int main() {
    GArrayCollection* items = new GArrayCollection(2, 2);  // from its class pool
    for (unsigned long t : {3ul, 1ul, 2ul}) items->add(new GObj(t));
    // After sorting, tags 3, 1, 2 must read 1, 2, 3, which the check below tests at both ends.
    items->qsortex(ByTag, nullptr);
    const bool sorted = items->get(0)->tag == 1 && items->get(2)->tag == 3;
    std::printf("consumer: %d items, %s\n", items->size(), sorted ? "sorted" : "NOT sorted");
    items->clear(true);
    delete items;

    G3Surface* box = G3SolidsBuilder::BuildBox(nullptr, 1.0, nullptr);
    double centre[3] = {1.0, -1.0, 2.0};
    // The sphere is centred at (1,-1,2) with radius 1.
    G3Surface* sphere = G3SolidsBuilder::BuildSphere(centre, 1.0, 48);
    G3BooleanCalculator calculator;
    // Sub gives a new surface, or null, which the closedness check treats as a failure.
    G3Surface* part = calculator.Sub(box, sphere);
    const bool closed = part != nullptr && part->GetClosed();
    std::printf("consumer: box minus sphere %s\n", closed ? "closed" : "NOT closed");
    delete part;
    // The exit status is 0 only if both the sort and the Boolean difference pass.
    return sorted && closed ? 0 : 1;
}
