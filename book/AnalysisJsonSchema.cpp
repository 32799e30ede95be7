#include "book/AnalysisJsonSchema.h"

namespace ia
{
namespace
{
    juce::var leaf (const char* type)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("type", type);
        return juce::var (o);
    }

    juce::var enumLeaf (std::initializer_list<const char*> words)
    {
        auto v = leaf ("string");
        juce::Array<juce::var> items;
        for (auto* w : words)
            items.add (w);
        v.getDynamicObject()->setProperty ("enum", items);
        return v;
    }
}

juce::var analysisJsonSchema()
{
    auto* props = new juce::DynamicObject();
    props->setProperty ("desde", leaf ("integer"));
    props->setProperty ("hasta", leaf ("integer"));
    props->setProperty ("resumen", leaf ("string"));
    props->setProperty ("valencia", leaf ("number"));
    props->setProperty ("activacion", leaf ("number"));
    props->setProperty ("tension", leaf ("number"));
    props->setProperty ("ritmo", enumLeaf ({ "lento", "medio", "rapido" }));
    props->setProperty ("ambiente", leaf ("string"));
    props->setProperty ("modo", enumLeaf ({ "mayor", "menor" }));
    props->setProperty ("receta", enumLeaf ({ "amor", "tristeza", "suspense", "accion_media", "accion_alta", "heroe",
                                              "villano", "fantasia", "grandeza", "comedia", "inspirador", "epico" }));
    auto personajes = leaf ("array");
    personajes.getDynamicObject()->setProperty ("items", leaf ("string"));
    props->setProperty ("personajes", personajes);
    props->setProperty ("lugar", leaf ("string"));

    juce::Array<juce::var> required;
    for (const auto& p : props->getProperties())
        required.add (p.name.toString());

    auto scene = leaf ("object");
    scene.getDynamicObject()->setProperty ("properties", juce::var (props));
    scene.getDynamicObject()->setProperty ("required", required);
    scene.getDynamicObject()->setProperty ("additionalProperties", false);

    auto escenas = leaf ("array");
    escenas.getDynamicObject()->setProperty ("items", scene);

    auto* top = new juce::DynamicObject();
    top->setProperty ("tono_general", leaf ("string"));
    top->setProperty ("escenas", escenas);

    auto schema = leaf ("object");
    schema.getDynamicObject()->setProperty ("properties", juce::var (top));
    schema.getDynamicObject()->setProperty ("required", juce::Array<juce::var> { "tono_general", "escenas" });
    schema.getDynamicObject()->setProperty ("additionalProperties", false);
    return schema;
}

} // namespace ia
