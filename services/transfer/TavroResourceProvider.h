#pragma once

// A pool of export slots. A holder releases exactly once for each successful
// take, and never otherwise.
class TavroResourceProvider {
public:
    virtual ~TavroResourceProvider() = default;
    // Takes a slot if one is free; never blocks.
    virtual bool tryAcquire() = 0;
    virtual void release() = 0;
};
