#pragma once
// What a step of the show works with while it is open, and the memory a step and a layout work in, which the show
// keeps from one to the next so that a step or a layout of a long show allocates and first touches no buffer of its
// length. The show and its steps share it; nothing else needs it.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "app/show/show.h"

namespace med {

// What the show's edits replaced while a step was open: the places its items had when it opened, and whole, as they
// were then, the items an edit took out or changed since (a layout's dropped or changed transitions among them). A
// step keeps this much instead of a copy of every item of the show.
struct CShowJournal
{
    std::vector<CShowItemPlace> main;
    std::vector<CShowItemPlace> titles;
    // By id; the first value met of an item is the one it had when the journal opened.
    std::unordered_map<std::uint64_t, CShowItem> replaced;
};

// The room of a step: the pairing of the items of its two sides and the making of one side from the other.
struct CShowStepRoom
{
    // For each item of one side, the index of the same item on the other side, for the items between those the two
    // sides have alike at both ends.
    std::vector<std::size_t> afterToBefore;
    std::vector<std::size_t> beforeToAfter;
    // A slot for each id of a close range, holding the index of the item with that id.
    std::vector<std::size_t> slots;
    // Where each item of a side an undo or a redo makes comes from: an index of the show's items (npos for a copy of
    // an item the step holds), the time it moves by, and the index of a place of its own (npos for none).
    struct Source
    {
        std::size_t from;
        double shift;
        std::size_t single;
    };
    std::vector<Source> sources;
    // Where the item at each index of the show goes.
    std::vector<std::size_t> destinations;
};

// The room of a layout of the main track: the keys of the items of each kind, and their order.
struct CShowLayoutRoom
{
    std::vector<std::size_t> transitions;
    std::vector<std::size_t> opening;
    std::vector<std::size_t> closing;
    std::vector<std::size_t> sequence;
    std::vector<std::size_t> order;
};

} // namespace med
