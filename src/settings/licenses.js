// The licences view: the credits of everything the application is built on,
// with each licence text read when its entry is opened.
import { button, el } from '../base/dom.js';

export const LICENSES_ENTRIES = Object.freeze([
  {
    title: 'Velmora AI',
    text: 'Velmora AI is © Velmora AI. All rights reserved. The Velmora AI name, logo and marks belong to Velmora AI.',
    link: 'https://velmoraai.com/',
    linkLabel: 'velmoraai.com',
  },
  {
    title: 'Minecraft',
    notice: true,
    text: 'Minecraft is a trademark of Mojang Synergies AB. Velmora AI is not affiliated with, associated with, endorsed by, or sponsored by Mojang, Microsoft, or the Minecraft brand, and no such relationship is claimed or implied. Use of the Minecraft game and of content created with Velmora AI is subject to the Minecraft End User License Agreement and Mojang\'s Usage Guidelines.',
    link: 'https://www.minecraft.net/en-us/usage-guidelines',
    linkLabel: 'Mojang Usage Guidelines',
  },
  {
    title: 'MCreator — the mod engine',
    text: 'Velmora AI runs a modified build of MCreator, the open-source Minecraft mod generator, by Pylo and the MCreator contributors, licensed under the GNU General Public License v3. The source code of the modified build is available on request through the Velmora AI web site, as the GPL requires.',
    link: 'https://mcreator.net/',
    linkLabel: 'mcreator.net',
    licenseFile: 'licenses/gpl-3.0.txt',
    licenseLabel: 'GNU General Public License v3',
  },
  {
    title: 'Eclipse Temurin JDK',
    text: 'The Java runtime that Velmora AI downloads for the mod engine is Eclipse Temurin, © the Eclipse Foundation and the Adoptium Project, licensed under the GNU General Public License v2 with the Classpath Exception.',
    link: 'https://adoptium.net/',
    linkLabel: 'adoptium.net',
    licenseFile: 'licenses/gpl-2.0-cpe-jdk.txt',
    licenseLabel: 'GPL v2 with Classpath Exception',
  },
  {
    title: 'GTK and WebKitGTK',
    text: 'On Linux, the Velmora AI window is a GTK 3 window that shows its interface in WebKitGTK, by the GTK and WebKit contributors, licensed under the GNU Lesser General Public License v2.1 (parts of WebKit under BSD licenses).',
    link: 'https://www.gtk.org/',
    linkLabel: 'gtk.org',
    licenseFile: 'licenses/lgpl-2.1.txt',
    licenseLabel: 'GNU Lesser General Public License v2.1',
  },
  {
    title: 'Open-source libraries',
    text: 'The Velmora AI back end is built with open-source C and C++ libraries, each by its authors under its own license as its source repository states: libcurl (curl license, MIT style), nlohmann/json (MIT), Brotli (MIT), libpng (libpng license), libogg and libvorbis (BSD 3-Clause), libarchive (BSD 2-Clause), Zstandard (BSD 3-Clause), XZ Utils (0BSD), bzip2 and zlib (their own permissive licenses), OpenSSL (Apache License 2.0), Boost (Boost Software License 1.0) and libsecret (GNU LGPL v2.1).',
    link: 'https://www.open-std.org/jtc1/sc22/wg21/',
    linkLabel: 'The C++ standards committee',
    licenseFile: 'licenses/mit.txt',
    licenseLabel: 'MIT License',
  },
  {
    title: 'Spartan Weaponry',
    text: 'Velmora AI offers the textures and models of the mod Spartan Weaponry for building mods that draw on its weapon art. They are licensed under the Apache License 2.0; when a mod you build uses one of these assets, the Spartan Weaponry license is placed inside the built mod.',
    link: 'https://www.curseforge.com/minecraft/mc-mods/spartan-weaponry',
    linkLabel: 'Spartan Weaponry on CurseForge',
    licenseFile: 'licenses/apache-2.0.txt',
    licenseLabel: 'Apache License 2.0',
  },
  {
    title: 'Alex\'s Mobs',
    text: 'Velmora AI offers the creature and item art of the mod Alex\'s Mobs for building mods that draw on it. It is licensed under the GNU Lesser General Public License v3; when a mod you build uses one of these assets, the Alex\'s Mobs license is placed inside the built mod.',
    link: 'https://www.curseforge.com/minecraft/mc-mods/alexs-mobs',
    linkLabel: 'Alex\'s Mobs on CurseForge',
    licenseFile: 'licenses/lgpl-3.0.txt',
    licenseLabel: 'GNU Lesser General Public License v3',
  },
  {
    title: 'Pixel Perfection Legacy',
    text: 'The built-in vanilla-style texture library is the resource pack Pixel Perfection (the original pack, continued as the fan update Pixel Perfection Legacy), licensed under the Creative Commons Attribution-ShareAlike 4.0 International License. When a built mod uses one of its textures, the license and a notice are placed inside the mod, and textures derived from the pack, recoloured ones included, must be shared under the same license.',
    link: 'https://modrinth.com/resourcepack/pixel-perfection-legacy',
    linkLabel: 'Pixel Perfection Legacy on Modrinth',
    licenseFile: 'licenses/cc-by-sa-4.0.txt',
    licenseLabel: 'CC BY-SA 4.0',
  },
  {
    title: 'Jappa Minecraft Textures',
    text: 'The built-in "recomended" texture library is this repository, dedicated to the public domain under CC0 1.0 Universal: it may be used for anything and needs no attribution. It is credited here out of respect for the free art; if you like it, follow its author on Modrinth as thanks.',
    link: 'https://modrinth.com/user/Jappa',
    linkLabel: 'Modrinth profile',
    licenseFile: 'licenses/cc0-1.0.txt',
    licenseLabel: 'CC0 1.0 Universal',
  },
  {
    title: 'minecraft-data',
    text: 'The lists of the game\'s blocks, items and sounds that the element forms offer are built from the data package minecraft-data 3.119.0 (its Java edition 26.1 data), by PrismarineJS and the minecraft-data contributors, licensed under the MIT License. The item icons are drawn by Velmora AI and contain no game art.',
    link: 'https://github.com/PrismarineJS/minecraft-data',
    linkLabel: 'minecraft-data on GitHub',
    licenseFile: 'licenses/mit.txt',
    licenseLabel: 'MIT License',
  },
  {
    title: 'Forge and NeoForge version generators',
    text: 'Community-made generator plugins add building mods for Forge 1.16.5, Forge 1.17.1, Forge 1.19.4, Forge 1.20.1, NeoForge 1.20.4, NeoForge 1.20.6 and NeoForge 1.21.4. They are by their author, licensed under the GNU General Public License v3; their source is available on their plugin pages and on request through the Velmora AI web site, as the GPL requires.',
    link: 'https://mcreator.net/plugins',
    linkLabel: 'MCreator plugins',
    licenseFile: 'licenses/gpl-3.0.txt',
    licenseLabel: 'GNU General Public License v3',
  },
  {
    title: 'Fabric 26.1.2 generator',
    text: 'The generator plugin that adds building Fabric mods is by its authors, licensed under the GNU Lesser General Public License v3. Its source is on its plugin page and available on request through the Velmora AI web site, as the LGPL requires.',
    link: 'https://mcreator.net/plugin/fabric-generator',
    linkLabel: 'Fabric generator plugin',
    licenseFile: 'licenses/lgpl-3.0.txt',
    licenseLabel: 'GNU Lesser General Public License v3',
  },
  {
    title: 'Fabric 26.2 and 1.21.11 generators',
    text: 'These generators are forks of the Fabric generator for those game versions, by their author and the authors of the Fabric generator, licensed under the GNU Affero General Public License v3. Their source is on their plugin pages and available on request through the Velmora AI web site, as the AGPL requires.',
    link: 'https://mcreator.net/plugins',
    linkLabel: 'MCreator plugins',
    licenseFile: 'licenses/agpl-3.0.txt',
    licenseLabel: 'GNU Affero General Public License v3',
  },
  {
    title: 'Pixelify Sans typeface',
    text: 'The Pixelify Sans font is © the Pixelify Sans Project Authors, obtained through Google Fonts and licensed under the SIL Open Font License, Version 1.1.',
    link: 'https://fonts.google.com/specimen/Pixelify+Sans',
    linkLabel: 'Pixelify Sans on Google Fonts',
    licenseFile: 'licenses/ofl-1.1-pixelify-sans.txt',
    licenseLabel: 'SIL Open Font License 1.1',
  },
  {
    title: 'Microsoft Edge WebView2',
    text: 'On Windows, the Velmora AI interface runs in Microsoft Edge WebView2, a system component of the Microsoft Windows operating system. WebView2 is © Microsoft Corporation and is governed by the Microsoft Software License Terms for the Windows operating system.',
    link: 'https://developer.microsoft.com/en-us/microsoft-edge/webview2/',
    linkLabel: 'Microsoft Edge WebView2',
  },
  {
    title: 'Third-party services',
    text: 'The assistant and the texture generation tools are powered by third party AI services, including the Google Gemini API and Replicate, and are subject to those services\' terms. Generated content remains the responsibility of the user who requested it.',
    link: 'https://ai.google.dev/gemini-api/docs',
    linkLabel: 'Google Gemini API',
  },
]);

// `page`: {$, invoke, hasShell, openModal, closeModal}.
export function installLicenses(page) {
  const { $, invoke, hasShell, openModal, closeModal } = page;

  const licensesModal = $('licenses-modal');
  const licensesBody = $('licenses-body');
  const licenseTextCache = new Map();

  // Outside links go only through the back end, which holds the allow-list;
  // when it refuses or cannot open one, nothing is opened behind its back.
  // `note`: the line beside the link, which says when it was not opened.
  async function openExternalLink(url, note) {
    if (!hasShell()) {
      if (/^https:\/\//i.test(String(url))) window.open(url, '_blank', 'noopener,noreferrer');
      return;
    }
    if (note) {
      note.textContent = '';
      note.hidden = true;
    }
    try {
      await invoke('open_external_link', { url });
    } catch (err) {
      console.warn('[licenses] link was not opened:', err);
      if (note) {
        const reason = typeof err === 'string' && err !== '' ? err : 'no reason given';
        note.textContent = `The link could not be opened in your browser: ${reason}`;
        note.hidden = false;
      }
    }
  }

  async function loadLicenseText(file) {
    if (licenseTextCache.has(file)) return licenseTextCache.get(file);
    let text = null;
    try {
      const response = await fetch(file);
      // A path that names no asset is answered with the main page, which is
      // not a licence text.
      const type = response.headers.get('content-type') || '';
      if (response.ok && !/^text\/html/i.test(type)) text = await response.text();
    } catch {
      text = null;
    }
    licenseTextCache.set(file, text);
    return text;
  }

  function renderLicenses() {
    if (!licensesBody || licensesBody.childElementCount > 0) return;
    for (const entry of LICENSES_ENTRIES) {
      const section = el('section', 'license-entry');
      if (entry.notice === true) section.classList.add('license-entry-notice');
      const title = el('h3', 'license-entry-title', entry.title);
      const text = el('p', 'license-entry-text', entry.text);
      const meta = el('div', 'license-entry-meta');

      if (entry.link) {
        const link = button('license-entry-link', entry.linkLabel || entry.link);
        const note = el('p', 'license-entry-link-failure');
        note.setAttribute('role', 'alert');
        note.hidden = true;
        link.addEventListener('click', () => openExternalLink(entry.link, note));
        meta.append(link, note);
      }
      if (entry.licenseFile) {
        const details = el('details', 'license-entry-details');
        const summary = el('summary', '', `View license text — ${entry.licenseLabel || 'license'}`);
        const pre = el('pre', 'license-entry-pre', 'Loading…');
        details.append(summary, pre);
        details.addEventListener('toggle', async () => {
          if (!details.open || pre.dataset.loaded === 'true') return;
          pre.dataset.loaded = 'true';
          const licence = await loadLicenseText(entry.licenseFile);
          pre.textContent = licence ?? 'The license text could not be loaded.';
        });
        meta.appendChild(details);
      }
      section.append(title, text, meta);
      licensesBody.appendChild(section);
    }
  }

  function openLicensesModal() {
    renderLicenses();
    openModal(licensesModal);
  }

  function closeLicensesModal() {
    closeModal(licensesModal);
  }

  $('btn-open-licenses')?.addEventListener('click', openLicensesModal);
  $('btn-close-licenses')?.addEventListener('click', closeLicensesModal);
  licensesModal?.addEventListener('mousedown', (event) => {
    if (event.target === licensesModal) closeLicensesModal();
  });
}
