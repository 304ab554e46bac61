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

// A test run, asked for in the page's address, runs the game as
// kelvane-headless does (on a simulated clock, its input from a file,
// chosen frames saved), so that the two give the same frames:
//   ?input=NAME     the input file NAME (kelvane-headless --input)
//   ?replay=NAME    a recording made with kelvane --record (--replay)
//   ?dt=SECONDS     the time each frame takes (default 1/60)
//   ?frames=N       stop after frame N
//   ?capture=FRAME  save the canvas after frame FRAME is drawn, as
//                   /captures/FRAME.png in the engine's file system; may repeat
// NAME is a file of the game or, failing that, of the site (next to the
// page). The engine checks every value as kelvane-headless checks its
// options; here a site's file is fetched only when the game has no file of
// that name and the name is a plain relative path, so that the address
// cannot make the page fetch from elsewhere.
(function() {
  if (typeof location === 'undefined') return;
  var params = new URLSearchParams(location.search);
  var options = [];
  var fetches = [];
  ['input', 'replay'].forEach(function(key) {
    params.getAll(key).forEach(function(name) {
      options.push('--' + key, name);
      // The page's list of the game's files (tools/pack/web.cpp).
      var inGame = typeof gameFiles !== 'undefined' && gameFiles.some(function(f) { return f[0] === name; });
      if (!inGame && /^[A-Za-z0-9_-][A-Za-z0-9._-]*(\/[A-Za-z0-9_-][A-Za-z0-9._-]*)*$/.test(name)) fetches.push(name);
    });
  });
  ['dt', 'frames'].forEach(function(key) {
    params.getAll(key).forEach(function(value) { options.push('--' + key, value); });
  });
  params.getAll('capture').forEach(function(frame) {
    options.push('--capture', /^[0-9]{1,9}$/.test(frame) ? frame + ':/captures/' + frame + '.png' : frame);
  });
  if (!options.length) return;
  Module['arguments'] = options.concat(Module['arguments'] || []);
  Module['preRun'].push(function() {
    FS.mkdirTree('/captures');
    fetches.forEach(function(name) {
      var dependency = 'kelvane-site-file ' + name;
      addRunDependency(dependency);
      fetch(name, {cache: 'no-cache', credentials: 'same-origin'}).then(function(response) {
        // Not on the site either: the engine says so.
        if (!response.ok) return null;
        return response.arrayBuffer();
      }).then(function(bytes) {
        if (bytes) {
          var path = '/site/' + name;
          FS.mkdirTree(path.substring(0, path.lastIndexOf('/')));
          FS.writeFile(path, new Uint8Array(bytes));
        }
      }, function(error) {
        err('The input ' + name + ' could not be fetched: ' + error);
      }).then(function() { removeRunDependency(dependency); });
    });
  });
})();
