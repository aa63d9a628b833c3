// The browser's side of the data folder: /data is an in-memory file system (MEMFS) that the
// page loads from IndexedDB (IDBFS) before the guide starts; after a frame that changed it,
// the changes go back to IndexedDB in one transaction. The engine's writes stay synchronous
// (write a temporary file, rename it over the target), and by the time the store is written no
// temporary file is left: a tab closed while it writes loses the whole batch, never half a
// file, and the next start reads the folder as it was after the previous batch. A batch the
// store refuses (its quota) makes every later write fail as a full disk would, and free space
// reads 0, so the app takes its disk-full path.
mergeInto(LibraryManager.library, {
  $GuidaStore__postset: 'GuidaStore.watch();',
  $GuidaStore: {
    dirty: false,
    syncing: false,
    refused: false,
    freeBytes: -1, // unknown until the browser's estimate comes
    kept: false,
    watch: function() {
      GuidaStore.estimate();
      if (typeof FS === 'undefined') return;
      for (const name of ['rename', 'unlink', 'rmdir', 'mkdir', 'utime', 'truncate']) {
        const original = FS[name];
        FS[name] = function() {
          const path = String(arguments[0] || '');
          if (path.startsWith('/data')) GuidaStore.dirty = true;
          return original.apply(this, arguments);
        };
      }
    },
    estimate: function() {
      if (!navigator.storage || !navigator.storage.estimate) return;
      navigator.storage.estimate().then((e) => {
        if (e && typeof e.quota === 'number') GuidaStore.freeBytes = Math.max(0, e.quota - (e.usage || 0));
      }).catch(() => {});
    },
    persist: function(done) {
      GuidaStore.syncing = true;
      GuidaStore.dirty = false;
      FS.syncfs(false, (error) => {
        GuidaStore.syncing = false;
        if (error) {
          GuidaStore.refused = true;
          console.error('guida: the browser store refused a write: ' + error);
        } else {
          GuidaStore.refused = false;
        }
        GuidaStore.estimate();
        if (typeof Module.guidaStored === 'function') Module.guidaStored(!error);
        if (done) done(!error);
      });
    },
  },
  // The engine flushes a batch of writes with syncfs(fd) before renaming them into place; in
  // memory there is nothing to flush, and the batch reaches the store after the frame.
  syncfs: function(fd) { return 0; },
  guida_store_persist_if_changed__deps: ['$GuidaStore'],
  guida_store_persist_if_changed: function() {
    if (GuidaStore.dirty && !GuidaStore.syncing) GuidaStore.persist();
  },
  // The whole guide is going offline: the browser is asked not to clear the store when space
  // runs short (it may say no; the guide works either way).
  guida_store_keep__deps: ['$GuidaStore'],
  guida_store_keep: function() {
    if (!navigator.storage || !navigator.storage.persist) return;
    navigator.storage.persist().then((kept) => {
      GuidaStore.kept = kept;
      console.log('guida: persistent storage ' + (kept ? 'granted' : 'refused'));
    }).catch(() => {});
    GuidaStore.estimate();
  },
  guida_store_free_bytes__deps: ['$GuidaStore'],
  guida_store_free_bytes: function() { return GuidaStore.freeBytes; },
  guida_store_refused__deps: ['$GuidaStore'],
  guida_store_refused: function() { return GuidaStore.refused ? 1 : 0; },
  // The page opens an address now, in the frame that asked (see guida-page.js).
  guida_page_open: function(url) {
    return typeof Module.guidaOpen === 'function' ? Module.guidaOpen(UTF8ToString(url)) : -1;
  },
  guida_store_syncing__deps: ['$GuidaStore'],
  guida_store_syncing: function() { return GuidaStore.syncing || GuidaStore.dirty ? 1 : 0; },
});
