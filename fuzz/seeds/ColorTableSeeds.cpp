/*
 * Exports one manager's colour table twice, as first built and with a named scheme applied.
 */
#include "Duolith/Colors/ColorManager.h"
#include "fuzz/FuzzSeeds.h"

VELLATONE_FUZZ_SEEDS(ColorTable) {
    ColorManager manager;
    manager.BuildScheme();
    seeds.Add("dark", manager.ExportTable());
    manager.ApplyScheme("Default V3", false);
    seeds.Add("default", manager.ExportTable());
}
