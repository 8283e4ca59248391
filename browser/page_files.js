// The page's files: the data package (kelvo.data, tools/pack_page_data.py) fetched as the page
// loads, before the game starts, and the files and folders in it by path. browser/files.cpp
// gives the game the C runtime's file calls on top of these.

var LibraryKelvoFiles = {
  // The fetch starts with the page's script, beside the WebAssembly's; the game waits for it.
  $KelvoFiles__postset: 'KelvoFiles.load();',
  $KelvoFiles: {
    entries: {},  // path -> the file's bytes (a Uint8Array), or null for a folder

    load: function() {
      addRunDependency('kelvo.data');
      var name = locateFile('kelvo.data');
      fetch(name).then(function(response) {
        if (!response.ok) throw 'HTTP ' + response.status;
        return response.arrayBuffer();
      }).then(function(buffer) {
        if (!KelvoFiles.unpack(buffer)) throw 'it is damaged';
        removeRunDependency('kelvo.data');
      }).catch(function(why) {
        abort('its data (' + name + ') could not be loaded: ' + why);
      });
    },

    unpack: function(buffer) {
      var view = new DataView(buffer);
      var bytes = new Uint8Array(buffer);
      var magic = 'KELVOPK1';
      if (buffer.byteLength < 12) return false;
      for (var i = 0; i < 8; ++i) if (bytes[i] !== magic.charCodeAt(i)) return false;
      var count = view.getUint32(8, true), at = 12, listed = [];
      for (var n = 0; n < count; ++n) {
        if (at + 3 > buffer.byteLength) return false;
        var kind = bytes[at], length = view.getUint16(at + 1, true);
        if (at + 7 + length > buffer.byteLength) return false;
        var path = new TextDecoder().decode(bytes.subarray(at + 3, at + 3 + length));
        listed.push([kind, path, view.getUint32(at + 3 + length, true)]);
        at += 7 + length;
      }
      var entries = {};
      for (n = 0; n < count; ++n) {
        var size = listed[n][2];
        if (at + size > buffer.byteLength) return false;
        entries[listed[n][1]] = listed[n][0] === 2 ? null : bytes.subarray(at, at + size);
        at += size;
      }
      if (at !== buffer.byteLength) return false;
      KelvoFiles.entries = entries;
      return true;
    },

    // The path as the package names it: relative to the working folder, which is its root.
    entry: function(pointer) {
      var path = UTF8ToString(pointer).replace(/^(\.?\/)+/, '');
      return KelvoFiles.entries.hasOwnProperty(path) ? KelvoFiles.entries[path] : undefined;
    },
  },

  // -1 for no such entry, -2 for a folder, else the file's size.
  kelvo_page_file_size__deps: ['$KelvoFiles'],
  kelvo_page_file_size: function(path) {
    var entry = KelvoFiles.entry(path);
    return entry === undefined ? -1 : entry === null ? -2 : entry.length;
  },

  // Copies up to `count` bytes of the file from `offset`; the number copied.
  kelvo_page_file_read__deps: ['$KelvoFiles'],
  kelvo_page_file_read: function(path, offset, buffer, count) {
    var entry = KelvoFiles.entry(path);
    if (!entry || offset >= entry.length) return 0;
    var part = entry.subarray(offset, Math.min(entry.length, offset + count));
    HEAPU8.set(part, buffer);
    return part.length;
  },
};

mergeInto(LibraryManager.library, LibraryKelvoFiles);
