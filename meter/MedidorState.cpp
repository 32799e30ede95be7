// The meter's saved state: the "Medidor" value tree in the host's project.

#include "meter/MedidorProcessor.h"

#include "meterlink/PartCodes.h"

#include <cmath>

namespace
{
    /** The property as a number when it is one and finite; otherwise none. */
    std::optional<double> finiteProperty (const juce::ValueTree& tree, const juce::Identifier& key)
    {
        if (! tree.hasProperty (key))
            return std::nullopt;
        const auto& value = tree.getProperty (key);
        if (! (value.isInt() || value.isInt64() || value.isDouble() || value.isBool() || value.isString()))
            return std::nullopt;
        const double number = static_cast<double> (value);
        if (! std::isfinite (number))
            return std::nullopt;
        return number;
    }

    /** Stores the property clamped to lowest..highest, or the default when
        the tree lacks it; a value that is not a finite number keeps the
        current one (a NaN passes every clamp). */
    void load (std::atomic<float>& field, const juce::ValueTree& tree, const char* key, double fallback,
               double lowest, double highest)
    {
        if (! tree.hasProperty (key))
            field.store (static_cast<float> (fallback));
        else if (const auto v = finiteProperty (tree, key))
            field.store (static_cast<float> (std::clamp (*v, lowest, highest)));
    }

    void load (std::atomic<int32_t>& field, const juce::ValueTree& tree, const char* key)
    {
        if (! tree.hasProperty (key))
            field.store (-1);
        else if (const auto v = finiteProperty (tree, key))
            field.store (static_cast<int32_t> (std::clamp (*v, -1.0, static_cast<double> (partCodeCount - 1))));
    }

    constexpr double unbounded = 1.0e30;
}

void MedidorProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    juce::ValueTree tree ("Medidor");
    tree.setProperty ("ganancia", static_cast<double> (ganancia.load()), nullptr);
    tree.setProperty ("parteFija", parteFija.load(), nullptr);
    tree.setProperty ("parteMedida", parteMedida.load(), nullptr);
    tree.setProperty ("medido", static_cast<double> (medido.load()), nullptr);
    tree.setProperty ("eqActiva", eqActiva.load(), nullptr);
    tree.setProperty ("pasoAlto", static_cast<double> (pasoAlto.load()), nullptr);
    tree.setProperty ("cuerpoHz", static_cast<double> (cuerpoHz.load()), nullptr);
    tree.setProperty ("cuerpoDb", static_cast<double> (cuerpoDb.load()), nullptr);
    tree.setProperty ("brilloHz", static_cast<double> (brilloHz.load()), nullptr);
    tree.setProperty ("brilloDb", static_cast<double> (brilloDb.load()), nullptr);

    destination.reset();
    juce::MemoryOutputStream stream (destination, false);
    tree.writeToStream (stream);
}

void MedidorProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    const auto tree = juce::ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
    if (! tree.isValid())
        return;

    load (ganancia, tree, "ganancia", 0.0, -24.0, 24.0);
    load (parteFija, tree, "parteFija");
    load (parteMedida, tree, "parteMedida");
    load (medido, tree, "medido", -1000.0, -unbounded, unbounded);
    if (! tree.hasProperty ("eqActiva"))
        eqActiva.store (true);
    else if (const auto v = finiteProperty (tree, "eqActiva"))
        eqActiva.store (*v != 0.0);
    load (pasoAlto, tree, "pasoAlto", 0.0, 0.0, 2000.0);
    load (cuerpoHz, tree, "cuerpoHz", 0.0, -unbounded, unbounded);
    load (cuerpoDb, tree, "cuerpoDb", 0.0, -6.0, 6.0);
    load (brilloHz, tree, "brilloHz", 0.0, -unbounded, unbounded);
    load (brilloDb, tree, "brilloDb", 0.0, -6.0, 6.0);

    eqVersion.fetch_add (1);
    partChoiceDirty.store (true);
    publishToSlot();
}
