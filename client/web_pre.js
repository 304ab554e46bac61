// Runs in the page before the engine's main(): saved state (zo.state,
// zo.Save) lives in the browser's IndexedDB. The user's folder is an IDBFS
// mount, read back before the game starts; base/file_write.cpp writes it
// out after every file it replaces, so a save survives a reload.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function() {
  var home = ENV['HOME'] || '/home/web_user';
  try { FS.mkdirTree(home); } catch (e) {}
  FS.mount(IDBFS, {}, home);
  addRunDependency('kelvane-saved-state');
  FS.syncfs(true, function(error) {
    if (error) err('Saved state could not be read from IndexedDB: ' + error);
    removeRunDependency('kelvane-saved-state');
  });
});
