// End to end: the real sr1-prism in renderer mode 2 loads the sample pack's ship models at the
// renderer's start, and with a models folder that is a file, or a model file that lies about
// its parts, says so and runs on with the game's sprites. Headless on the test clock, a small
// window, as far as the title.
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/model_writer.h"
#include "tools/writers/sample_hd.h"
#include "tools/writers/sky_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HdModelsEndToEnd, TheRendererStartsWithTheSampleModelsOrSaysWhyNot) {
    TempDir pack, home;
    std::string error;
    ASSERT_TRUE(sample_hd_write_models(pack.path(), &error)) << error;
    ASSERT_TRUE(sample_hd_write_sky(pack.path(), &error)) << error;
    ASSERT_TRUE(WriteFile(pack / "models.txt", "not a folder\n"));
    // A copy of the pack whose type 0 claims a part past its vertices.
    ASSERT_TRUE(sample_hd_write_models(pack / "bad", &error)) << error;
    SrmModel lying;
    lying.vertices.resize(3);
    lying.parts.push_back({});
    lying.parts[0].vertex_count = 6;
    ASSERT_TRUE(WriteBytesToFile(pack / "bad/models/type00.srm", srm_encode(lying)));

    const std::string models = pack / "models";
    const size_t count = sample_hd_model_types().size();
    const struct {
        std::string folder;
        std::vector<std::string> says;
    } cases[] = {
        {models,
         {"Direct3D 12: " + std::to_string(count) + " ship models from " + models + ", ",
          "Direct3D 12: textures/capital-plating.jpg, 256x128\n",
          // The sky set of the models folder comes with the models.
          "Direct3D 12: 3 space backdrops in HD from " + models + "/sky\n",
          "Direct3D 12: title logo in HD ("}},
        {pack / "models.txt",
         {"Direct3D 12: the models folder " + (pack / "models.txt") + " is not a folder"}},
        {pack / "bad/models",
         {"type00.srm: part 0 takes vertices 0 to 6 of its 3",
          "Direct3D 12: could not load " + (pack / "bad/models/type00.srm"),
          "Direct3D 12: " + std::to_string(count - 1) + " ship models from "}},
    };
    for (const auto& c : cases) {
        ScriptedRun run;
        run.script = "3000 key Escape";
        run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_WINDOW=320x200",
                   "SR1_PRISM_NEBULA_STRENGTH=0", "SR1_PRISM_DUST=0", "SR1_PRISM_BLOOM=0",
                   "SR1_PRISM_MODELS=" + c.folder, "XDG_DATA_HOME=" + home.path()};
        run.timeout_s = 120;
        const ProgramRun result =
            RunScripted({BuiltProgram("sr1-prism"), "--dx12"}, ProgramSampleGamedat(), run);
        ASSERT_FALSE(result.timed_out) << result.errors;
        EXPECT_NE(result.errors.find("Direct3D 12 renderer on "), std::string::npos)
            << result.errors;
        EXPECT_EQ(result.errors.find("using the SDL renderer"), std::string::npos) << result.errors;
        for (const std::string& line : c.says)
            EXPECT_NE(result.errors.find(line), std::string::npos) << line << "\n" << result.errors;
    }
}

} // namespace
