#include "Croise.h"

#include <cstdio>

// Ce qu'une machine Windows doit avoir pour charger le module et lancer les programmes : rien que
// ses propres DLL. Tout le reste (libstdc++, libgcc, winpthread, zlib, libpng…) est lié en statique.
namespace
{
    // Ce qu'objdump dit du binaire avec `option` (-p : en-têtes et tables, -h : sections, -t : symboles).
    juce::String tableDe (const juce::File& binaire, const char* option = "-p")
    {
        juce::ChildProcess objdump;
        if (! objdump.start (juce::StringArray { "x86_64-w64-mingw32-objdump", option, binaire.getFullPathName() },
                             juce::ChildProcess::wantStdOut))
            return {};
        const auto sortie = objdump.readAllProcessOutput();
        objdump.waitForProcessToFinish (30000);
        return objdump.getExitCode() == 0 ? sortie : juce::String();
    }

    juce::StringArray lignesApres (const juce::String& table, const juce::String& marque)
    {
        juce::StringArray trouvees;
        for (auto& ligne : juce::StringArray::fromLines (table))
            if (ligne.contains (marque))
                trouvees.add (ligne.fromFirstOccurrenceOf (marque, false, false).trim());
        return trouvees;
    }
}

TEST_F (Croise, NImportentQueDesDllDeWindows)
{
    // Celles de Windows que JUCE et la bibliothèque C de MinGW (msvcrt) appellent.
    const juce::StringArray systeme { "advapi32.dll", "comdlg32.dll", "dxgi.dll", "gdi32.dll", "imm32.dll",
                                      "kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "shell32.dll",
                                      "shlwapi.dll", "user32.dll", "version.dll", "wininet.dll", "winmm.dll",
                                      "ws2_32.dll", "wsock32.dll" };
    const auto& w = essai::plateformeWindows();
    const juce::File binaires[] = { w.module.getChildFile ("Contents/x86_64-win/R2V.vst3"), w.hote, w.chef };

    for (const auto& b : binaires)
    {
        SCOPED_TRACE (b.getFileName().toStdString());
        const auto table = tableDe (b);
        ASSERT_TRUE (table.isNotEmpty()) << "objdump -p " << b.getFullPathName();

        const auto dll = lignesApres (table, "DLL Name:");
        EXPECT_TRUE (dll.contains ("KERNEL32.dll")) << table;
        for (const auto& d : dll)
            EXPECT_TRUE (systeme.contains (d.toLowerCase())) << d;
        std::printf ("%s importe %s\n", b.getFileName().toRawUTF8(), dll.joinIntoString (" ").toRawUTF8());
    }
}

TEST_F (Croise, LeModuleNExporteQueSesTroisPointsDEntree)
{
    const auto& w = essai::plateformeWindows();
    const auto table = tableDe (w.module.getChildFile ("Contents/x86_64-win/R2V.vst3"));
    ASSERT_TRUE (table.isNotEmpty());

    // « [   0] ExitDll » : les noms de la table des exports, dans son ordre alphabétique.
    const auto debut = table.fromFirstOccurrenceOf ("[Ordinal/Name Pointer] Table", false, false);
    juce::StringArray exports;
    for (auto& ligne : juce::StringArray::fromLines (debut))
        if (ligne.trim().startsWithChar ('['))
            exports.add (ligne.fromFirstOccurrenceOf ("]", false, false).trim());
        else if (ligne.trim().isEmpty() && ! exports.isEmpty())
            break;

    EXPECT_EQ (exports, (juce::StringArray { "ExitDll", "GetPluginFactory", "InitDll" }));
}

TEST_F (Croise, LivresSansSymbolesNiSectionsDeDebogage)
{
    // Ce que le paquet livre est ce que les tests sous Wine ont chargé : dépouillé à l'édition des liens.
    const auto& w = essai::plateformeWindows();
    const juce::File binaires[] = { w.module.getChildFile ("Contents/x86_64-win/R2V.vst3"), w.hote, w.chef };

    for (const auto& b : binaires)
    {
        SCOPED_TRACE (b.getFileName().toStdString());
        const auto sections = tableDe (b, "-h");
        ASSERT_TRUE (sections.contains (".text")) << sections;
        EXPECT_FALSE (sections.contains (".debug")) << sections;

        const auto symboles = tableDe (b, "-t");
        EXPECT_TRUE (symboles.fromFirstOccurrenceOf ("SYMBOL TABLE:", false, false).trim() == "no symbols") << symboles.substring (0, 2000);
        std::printf ("%s : %lld octets\n", b.getFileName().toRawUTF8(), (long long) b.getSize());
    }
}
