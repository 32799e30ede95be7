// The analyses a whole-book run writes (analisis.json, from the analysis
// without AI) validate against the program's own schema of that file, read
// by python3-jsonschema: every member known, every scene with a valid mode.

#include "book/AnalysisSchema.h"
#include "book/SesionLibro.h"
#include "core/MelvaneProcessor.h"
#include "export/MidiExportFiles.h"
#include "platform/ShellFolders.h"
#include "tests/PandocBooks.h"
#include "tests/TestEnvironment.h"
#include "tests/engine/PythonReference.h"

#include <gtest/gtest.h>

TEST (AnalysisFile, EveryWrittenAnalysisValidatesAgainstTheFileSchema)
{
    const auto documents = testing_support::freshFolder ("documentos-esquema");
    platform::setShellFolderOverride (platform::ShellFolder::documents, documents);
    juce::StringArray files;
    {
        MelvaneProcessor p (MultiSampler::StartupBank::none);
        auto* s = p.getBookSession();
        const auto epub = testing_support::pandocBooks().getChildFile ("novela.epub");
        juce::String error;
        ASSERT_TRUE (corvel::readEpub (epub, s->libroAbierto, error)) << error;
        s->libro = epub;
        ASSERT_TRUE (s->startBookRun (false, true, error)) << error;
        for (int step = 0; s->libroEnMarcha && step < 60; ++step)
            s->advanceBookRun();
        EXPECT_EQ (s->capitulosHechos, (int32_t) s->libroAbierto.capitulos.size());
        for (const auto& f : getOutputFolder().findChildFiles (juce::File::findFiles, true, "analisis.json"))
            files.add (f.getFullPathName());
    }
    platform::setShellFolderOverride (platform::ShellFolder::documents, {});
    ASSERT_GE (files.size(), 3);

    const auto schemaFile = testing_support::freshFolder ("esquema").getChildFile ("schema.json");
    ASSERT_TRUE (schemaFile.replaceWithText (juce::JSON::toString (ia::analysisFileJsonSchema())));
    const char* script =
        "import json, sys, jsonschema\n"
        "schema = json.load(open(sys.argv[1], encoding='utf-8'))\n"
        "jsonschema.Draft202012Validator.check_schema(schema)\n"
        "for path in sys.argv[2:]:\n"
        "    answer = json.load(open(path, encoding='utf-8'))\n"
        "    errors = [e.message for e in jsonschema.Draft202012Validator(schema).iter_errors(answer)]\n"
        "    print('valid' if not errors else path + ': ' + '; '.join(errors))\n";
    juce::StringArray arguments { "-c", script, schemaFile.getFullPathName() };
    arguments.addArray (files);
    const auto out = testing_support::runPython (arguments);
    ASSERT_TRUE (out.has_value());
    for (const auto& line : juce::StringArray::fromLines (out->trim()))
        EXPECT_EQ (line, "valid");

    // The request's own schema stays strict: the file's genre member is no
    // part of what a service is asked to answer.
    EXPECT_FALSE (ia::analysisJsonSchema()["properties"].hasProperty ("genero_musical"));
}
