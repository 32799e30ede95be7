#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <optional>

/** The largest saved meter state read. What the meter writes is about 250
    bytes; a host that hands over more is handing over something else. */
constexpr size_t maxMedidorStateBytes = 64 * 1024;

/** Reads the properties of the value tree the meter saves (the library's
    binary value-tree form), without trusting any count in it: every size is
    checked against the bytes left before anything is read or allocated, and
    nested arrays, binary blocks and child trees are passed over by their
    declared sizes. Gives the top tree with its numeric, boolean and text
    properties, or nothing when the data is not such a tree, is cut short or
    is larger than maxMedidorStateBytes. Only what the library's writer gives
    back is kept: a type or property name that would be written as other
    bytes refuses the tree, a text value not written as the library writes
    texts is passed over, and a tree whose written form would exceed
    maxMedidorStateBytes is refused; so a tree read, written and read again
    has the same properties. Runs in time linear in the size. */
std::optional<juce::ValueTree> readMedidorState (const void* data, size_t numBytes);
