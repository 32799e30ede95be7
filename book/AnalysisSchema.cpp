/*
 * Builds the JSON schema trees for a chapter analysis out of juce::var values that hold
 * DynamicObjects. Small helpers make an empty object, set one member, turn UTF-8 C strings into an
 * array of strings, and add an enum to a string leaf. sceneSchema assembles the object for one
 * scene from a single ordered table, and analysisJsonSchema places that object as the items of
 * "escenas". analysisFileJsonSchema starts from that result and adds one member in place. Each
 * call builds new objects, so two calls never return the same tree.
 */
#include "book/AnalysisSchema.h"

#include "book/MoodPresets.h"

namespace ia
{

namespace
{
    juce::var object()
    {
        return juce::var (new juce::DynamicObject());
    }

    // The target must already hold a DynamicObject, such as one from object or schemaLeaf, because
    // getDynamicObject returns null for any other kind of var.
    void set (juce::var& target, const char* key, const juce::var& value)
    {
        target.getDynamicObject()->setProperty (key, value);
    }

    juce::var stringArray (std::initializer_list<const char*> items)
    {
        juce::Array<juce::var> array;
        for (const char* item : items)
            array.add (juce::String (juce::CharPointer_UTF8 (item)));
        return array;
    }

    juce::var enumLeaf (const juce::var& values)
    {
        auto leaf = schemaLeaf ("string");
        set (leaf, "enum", values);
        return leaf;
    }

    juce::var sceneSchema()
    {
        juce::Array<juce::var> recipeKeys;
        // The enum is built from the preset table each time this runs, so it always lists the
        // presets that exist at that moment.
        for (int32_t i = 0; i < corvel::moodPresetCount; ++i)
            recipeKeys.add (juce::String (corvel::moodPresetAt (i).key));

        auto characters = schemaLeaf ("array");
        set (characters, "items", schemaLeaf ("string"));

        const std::pair<const char*, juce::var> members[] = {
            { "desde", schemaLeaf ("integer") },
            { "hasta", schemaLeaf ("integer") },
            { "resumen", schemaLeaf ("string") },
            { "valencia", schemaLeaf ("number") },
            { "activacion", schemaLeaf ("number") },
            { "tension", schemaLeaf ("number") },
            { "ritmo", enumLeaf (stringArray ({ "lento", "medio", "rapido" })) },
            { "ambiente", schemaLeaf ("string") },
            { "modo", enumLeaf (stringArray ({ "mayor", "menor" })) },
            { "receta", enumLeaf (recipeKeys) },
            { "personajes", characters },
            { "lugar", schemaLeaf ("string") },
        };

        auto properties = object();
        juce::Array<juce::var> required;
        // Each member goes into both properties and required from the same loop, so "required"
        // names all twelve members in the table's order and can never drift from the properties.
        for (const auto& [key, schema] : members)
        {
            set (properties, key, schema);
            required.add (juce::String (key));
        }

        auto scene = schemaLeaf ("object");
        set (scene, "properties", properties);
        set (scene, "required", required);
        set (scene, "additionalProperties", false);
        return scene;
    }
}

juce::var schemaLeaf (const char* type)
{
    auto leaf = object();
    set (leaf, "type", juce::String (type));
    return leaf;
}

juce::var analysisJsonSchema()
{
    auto scenes = schemaLeaf ("array");
    set (scenes, "items", sceneSchema());

    auto properties = object();
    set (properties, "tono_general", schemaLeaf ("string"));
    set (properties, "escenas", scenes);

    auto schema = schemaLeaf ("object");
    set (schema, "properties", properties);
    set (schema, "required", stringArray ({ "tono_general", "escenas" }));
    set (schema, "additionalProperties", false);
    return schema;
}

juce::var analysisFileJsonSchema()
{
    auto schema = analysisJsonSchema();
    auto properties = schema["properties"]; // shares the schema's object
    // "genero_musical" is not added to "required", so a file may leave it out, while
    // additionalProperties false still bars any other member.
    set (properties, "genero_musical", schemaLeaf ("string"));
    return schema;
}

} // namespace ia
