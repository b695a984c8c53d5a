/*
 * Pairs each known asset source with its licence text and a credit notice, and writes the two as
 * files into a mod's licence folder. The source is looked up first, then the folder is checked and
 * opened, then the licence and the notice are written in that order. The source's name is also the
 * start of both file names.
 */
#include "native/texture/licence_notices.hpp"

#include <filesystem>

#include "native/platform/workspace_files.hpp"
#include "native/texture/licence_texts.hpp"
#include "native/workspace/mod_workspace.hpp"

namespace fs = std::filesystem;

namespace velmora {
namespace {

// The credits and download pages are facts about the outside works.
constexpr std::string_view kVanillaNotice =
    "This mod bundles textures derived from the Pixel Perfection Legacy resource pack\n"
    "(the original Pixel Perfection by XSSheep, continued as a fan update by Nova_Wostra).\n"
    "Source: https://www.curseforge.com/minecraft/texture-packs/pixel-perfection-legacy\n"
    "Pixel Perfection is licensed under the Creative Commons Attribution-ShareAlike 4.0\n"
    "International License (CC BY-SA 4.0); see vanilla-LICENSE.txt.\n"
    "Textures derived from this pack, including recoloured versions, must themselves\n"
    "be shared under the same Creative Commons Attribution-ShareAlike 4.0 licence.\n";

// The file named in the last line must match what record_mod_license writes: the source alexsmobs
// gives alexsmobs-LICENSE.txt.
constexpr std::string_view kAlexsMobsNotice =
    "This mod bundles textures and/or 3D models from Alex's Mobs by sbom_xela.\n"
    "Alex's Mobs is licensed under the GNU Lesser General Public License v3.\n"
    "Source: https://www.curseforge.com/minecraft/mc-mods/alexs-mobs\n"
    "The bundled Alex's Mobs assets remain under the LGPL v3; see alexsmobs-LICENSE.txt.\n";

// As above, the closing file name depends on the source key spartanweaponry, so a renamed key
// needs this text changed too.
constexpr std::string_view kSpartanWeaponryNotice =
    "This mod bundles textures and/or 3D models from Spartan Weaponry by ObliviousSpartan.\n"
    "Spartan Weaponry is licensed under the Apache License 2.0.\n"
    "Source: https://www.curseforge.com/minecraft/mc-mods/spartan-weaponry\n"
    "The bundled Spartan Weaponry assets remain under the Apache License 2.0; see spartanweaponry-LICENSE.txt.\n";

}  // namespace

// The match is exact, case included; any other source gives nullopt, which record_mod_license
// turns into an error. A new source needs a line here, with its licence text and notice.
std::optional<LicenceNotice> license_notice_for(std::string_view source) {
    if (source == "vanilla") return LicenceNotice{kCcBySa40LicenceText, kVanillaNotice};
    if (source == "alexsmobs") return LicenceNotice{kLgpl3LicenceText, kAlexsMobsNotice};
    if (source == "spartanweaponry") return LicenceNotice{kApache20LicenceText, kSpartanWeaponryNotice};
    return std::nullopt;
}

Result<json> record_mod_license(const std::string& folder, const std::string& source) {
    auto notice = license_notice_for(source);
    // Past this point the source is one of the three known keys, so no other text from the caller
    // can become part of a file name below.
    if (!notice) return fail_text("no bundled licence is known for " + source);
    // A folder that is not accepted as a mod workspace ends the call here, before anything is
    // created.
    fs::path root = VELMORA_TRY(is_mod_workspace(folder));
    auto licences = platform::WorkspaceFolder::open(root, ModWorkspace::kLicensesFolder, /*create=*/true);
    if (!licences) return fail_text("could not stage the licence: " + licences.error());
    // Each file whole or not at all: a cut licence text would ship with the
    // mod and its backups.
    if (auto written = licences->replace(source + "-LICENSE.txt", notice->licence); !written)
        return fail_text("could not write the licence: " + written.error());
    // The two files are replaced one after the other, not as a pair: if this one fails, the
    // licence already written stays. Calling again replaces both.
    if (auto written = licences->replace(source + "-NOTICE.txt", notice->notice); !written)
        return fail_text("could not write the notice: " + written.error());
    // Reached only when both files are written, so staged is never reported for half a pair.
    json result = json::object();
    result["source"] = source;
    result["staged"] = true;
    return result;
}

}  // namespace velmora
