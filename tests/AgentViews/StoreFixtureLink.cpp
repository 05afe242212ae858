// The session store's own test fixture (real store, in-process bridge connections) serves
// the card and list tests here too; its source is built into this binary as well.
#include "Store/StoreFixture.cpp"
