#pragma once
// The wait cursor over the whole program while a long piece of work holds the window (a save, an
// open). A modal dialog shown meanwhile has the arrow (BeginModal puts it over the wait cursor).
#include <cstdint>

class TBusyCursor {
public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

    // Busy cursors in effect now.
    static int32_t Depth();

private:
    bool FShown = false;
};
