// Cached text: measuring and drawing 10,000 glyphs (200 lines of 50 characters) in the default face at
// 12 points, once every glyph is in the cache.
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct TextScene {
    TextScene() : window(CxRect(0, 0, 1920, 1080), 4) {
        std::memset(window.Pixels(), 0, size_t(window.ByteSize()));
        engine = CxFontEngine::Instance();
        engine->LoadBuiltinFaces();
        engine->RegisterFunction("system", "Roboto");
        font = engine->GetFont("system", 0, 12, 0);
        const std::string alphabet = "The quick brown fox jumps over the lazy dog 0123456";
        for (int32 i = 0; i < 200; ++i)
            lines.push_back(alphabet.substr(size_t(i % 7)) + alphabet.substr(0, size_t(i % 7)));
        // This untimed pass fills the glyph cache, which the first timed pass would otherwise have
        // to do.
        Draw();
    }
    void Draw() {
        CxAutoLock guard(engine->Lock());
        for (size_t i = 0; i < lines.size(); ++i)
            engine->DrawString(lines[i].data(), int32(lines[i].size()), font, 1920, 16, 0xFFFFFFFF, &window,
                               int32(i % 4) * 480, int32(i / 4) * 20);
    }
    int32 Measure() {
        int32 total = 0;
        for (const std::string& line : lines) {
            int32 w = 0;
            engine->MeasureText(line.data(), int32(line.size()), font, &w, nullptr);
            total += w;
        }
        return total;
    }
    CxBufferWindow window;
    CxFontEngine* engine;
    CxFont* font;
    std::vector<std::string> lines;
};

void BM_DrawTenThousandCachedGlyphs(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles the
    // iteration count; the scene is built once, before the timed loop.
    static TextScene scene;
    for (auto _ : state) {
        scene.Draw();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_DrawTenThousandCachedGlyphs)->Unit(benchmark::kMillisecond);

void BM_MeasureTenThousandCachedGlyphs(benchmark::State& state) {
    static TextScene scene;
    // Handing over the total keeps the compiler from dropping the measuring as unused work.
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.Measure());
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_MeasureTenThousandCachedGlyphs)->Unit(benchmark::kMillisecond);

} // namespace
