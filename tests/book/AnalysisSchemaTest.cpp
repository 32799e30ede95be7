// The JSON schema of a structured analysis request: strict-mode rules, key
// order, the recipe enum, and Python's jsonschema as an outside judge.

#include "book/AnalysisSchema.h"
#include "book/Analisis.h"
#include "book/MoodPresets.h"
#include "tests/TestEnvironment.h"
#include "tests/engine/PythonReference.h"

#include <gtest/gtest.h>

namespace
{
    // Collects an object's property names in the order the DynamicObject holds them, which is
    // insertion order. A value that is not an object gives an empty list, so index 0 in
    // checkStrict yields an empty string and the "type" assertion fails rather than crashing.
    juce::StringArray keysOf (const juce::var& object)
    {
        juce::StringArray keys;
        if (auto* o = object.getDynamicObject())
            for (const auto& p : o->getProperties())
                keys.add (p.name.toString());
        return keys;
    }

    // Turns a JSON array into strings. A value that is not an array gives an empty list, so a
    // missing "enum" or "required" compares unequal instead of throwing.
    juce::StringArray stringsOf (const juce::var& array)
    {
        juce::StringArray items;
        if (auto* a = array.getArray())
            for (const auto& v : *a)
                items.add (v.toString());
        return items;
    }

    /** Strict structured output: every object lists all its properties as
        required, in order, and allows no other; leaves start with "type". */
    void checkStrict (const juce::var& node, const juce::String& path)
    {
        // Every failure below reports the JSON path, such as "$.escenas[].receta", which the
        // recursion would otherwise hide.
        SCOPED_TRACE (path.toStdString());
        // An ASSERT inside a void helper returns only from this call, so a bad node stops its own
        // subtree while its siblings are still checked.
        ASSERT_TRUE (node.isObject());
        ASSERT_EQ (keysOf (node)[0], "type");
        const auto type = node["type"].toString();
        if (type == "object")
        {
            EXPECT_EQ (keysOf (node), juce::StringArray ({ "type", "properties", "required", "additionalProperties" }));
            // required must equal the property names in the same order, so a property left out of
            // required or listed in another order fails here.
            EXPECT_EQ (stringsOf (node["required"]), keysOf (node["properties"]));
            EXPECT_TRUE (node["additionalProperties"].isBool());
            // additionalProperties must be the boolean false. The isBool check above rules out a
            // string or a number that merely converts to false.
            EXPECT_FALSE (static_cast<bool> (node["additionalProperties"]));
            for (const auto& key : keysOf (node["properties"]))
                checkStrict (node["properties"][juce::Identifier (key)], path + "." + key);
        }
        else if (type == "array")
        {
            EXPECT_EQ (keysOf (node), juce::StringArray ({ "type", "items" }));
            // An array may name its element schema and nothing else, and the element's path gets
            // "[]" appended.
            checkStrict (node["items"], path + "[]");
        }
        else
        {
            // A leaf may carry only a type, or a type followed by an enum, in that order.
            EXPECT_TRUE (keysOf (node) == juce::StringArray ({ "type" }) || keysOf (node) == juce::StringArray ({ "type", "enum" }));
        }
    }
}

TEST (AnalysisSchema, FollowsTheStrictModeRulesInOrder)
{
    const auto schema = ia::analysisJsonSchema();
    // Walks the whole schema from the root, so every nested object and array is held to the strict
    // rules.
    checkStrict (schema, "$");
    EXPECT_EQ (keysOf (schema["properties"]), juce::StringArray ({ "tono_general", "escenas" }));
    // The scene schema is the element of the "escenas" array, and its twelve properties must
    // appear in exactly this order.
    const auto scene = schema["properties"]["escenas"]["items"];
    EXPECT_EQ (keysOf (scene["properties"]), juce::StringArray ({ "desde", "hasta", "resumen", "valencia", "activacion", "tension",
                                                                  "ritmo", "ambiente", "modo", "receta", "personajes", "lugar" }));
    const auto p = scene["properties"];
    EXPECT_EQ (p["desde"]["type"].toString(), "integer");
    EXPECT_EQ (p["valencia"]["type"].toString(), "number");
    EXPECT_EQ (stringsOf (p["ritmo"]["enum"]), juce::StringArray ({ "lento", "medio", "rapido" }));
    EXPECT_EQ (stringsOf (p["modo"]["enum"]), juce::StringArray ({ "mayor", "menor" }));

    juce::StringArray presetKeys;
    for (const auto& preset : corvel::moodPresets())
        presetKeys.add (preset.key);
    // The recipe enum must list the mood preset keys in the order moodPresets returns them, so
    // adding or reordering a preset changes the schema.
    EXPECT_EQ (stringsOf (p["receta"]["enum"]), presetKeys);
    // Pinning the count means the enum check above cannot pass with both lists empty.
    EXPECT_EQ (presetKeys.size(), 12);

    // The text as JUCE writes it names the keys in the same order.
    const auto text = juce::JSON::toString (schema, true);
    EXPECT_TRUE (text.startsWith ("{\"type\": \"object\", \"properties\": {\"tono_general\": {\"type\": \"string\"}, \"escenas\": {\"type\": \"array\", \"items\": {\"type\": \"object\", \"properties\": {\"desde\""))
        << text;
}

TEST (AnalysisSchema, JsonschemaAcceptsItAndAWrittenAnalysis)
{
    corvel::Analisis analysis;
    corvel::Escena first, second;
    first.hasta = 2;
    first.resumen = "Llegada";
    first.modo = "menor";
    first.receta = "suspense";
    first.personajes = { "Ana", "Luis" };
    first.lugar = "Toledo";
    second.desde = 3;
    // The second scene leaves resumen, personajes and lugar at their defaults, so the schema must
    // also accept what an unset Escena writes.
    second.hasta = 5;
    second.modo = "mayor";
    second.receta = "epico";
    second.ritmo = "rapido";
    analysis.tono_general = "Sombrío";
    analysis.escenas = { first, second };

    // The written file carries "genero_musical", which the schema does not ask
    // for: the answer a service returns is the file without it.
    const auto folder = testing_support::freshFolder ("schema");
    const auto schemaFile = folder.getChildFile ("schema.json");
    const auto answerFile = folder.getChildFile ("analisis.json");
    ASSERT_TRUE (schemaFile.replaceWithText (juce::JSON::toString (ia::analysisJsonSchema())));
    // The bytes writeAnalysisJson returns are written unchanged, so the validator judges the
    // program's own output and not a re-serialisation.
    const auto written = corvel::writeAnalysisJson (analysis);
    ASSERT_TRUE (answerFile.replaceWithData (written.data(), written.size()));

    // The script first checks the schema against Draft 2020-12 and then validates the answer. It
    // then sets the first scene's recipe to a value outside the enum, and prints "valid" only if
    // that copy is rejected.
    const char* script =
        "import json, sys, jsonschema\n"
        "schema = json.load(open(sys.argv[1], encoding='utf-8'))\n"
        "jsonschema.Draft202012Validator.check_schema(schema)\n"
        "answer = json.load(open(sys.argv[2], encoding='utf-8'))\n"
        "del answer['genero_musical']\n"
        "jsonschema.validate(answer, schema, cls=jsonschema.Draft202012Validator)\n"
        "bad = json.loads(json.dumps(answer)); bad['escenas'][0]['receta'] = 'jazz'\n"
        "try:\n"
        "    jsonschema.validate(bad, schema, cls=jsonschema.Draft202012Validator); print('bad accepted')\n"
        "except jsonschema.ValidationError:\n"
        "    print('valid')\n";
    // The script goes in with -c, and the two paths become sys.argv[1] and sys.argv[2].
    const auto out = testing_support::runPython ({ "-c", script, schemaFile.getFullPathName(), answerFile.getFullPathName() });
    ASSERT_TRUE (out.has_value());
    // If check_schema or the first validate raises, the script never prints "valid", so this
    // comparison fails.
    EXPECT_EQ (out->trim(), "valid");
}
