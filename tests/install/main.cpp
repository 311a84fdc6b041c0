// Consumer of the installed package: pools, collections and sorting.
#include <trelvik/Trelvik.h>

#include <cstdio>

static int ByTag(const void* a, const void* b, const void*) {
    return static_cast<int>((*static_cast<GObj* const*>(a))->tag) - static_cast<int>((*static_cast<GObj* const*>(b))->tag);
}

int main() {
    GArrayCollection* items = new GArrayCollection(2, 2);  // from its class pool
    for (unsigned long t : {3ul, 1ul, 2ul}) items->add(new GObj(t));
    items->qsortex(ByTag, nullptr);
    const bool sorted = items->get(0)->tag == 1 && items->get(2)->tag == 3;
    std::printf("consumer: %d items, %s\n", items->size(), sorted ? "sorted" : "NOT sorted");
    items->clear(true);
    delete items;
    return sorted ? 0 : 1;
}
