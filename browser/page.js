// The page's side of the browser layer (linked with --js-library): the window on the page (its
// caption, canvas, size on the screen and drawing buffer), the input that becomes window messages
// and the key table (keyboard, mouse, touch controls, game controllers), the clock, the pace of
// frames, and the console. page_gl.js stands in for OpenGL, page_dialog.js for message boxes,
// page_files.js for the data folder. Nothing here runs game code: event handlers only turn an
// event into a window message or a bit of the key table, and they are added and removed together.

var LibraryKelvoPage = {
  // Typed arrays do not survive the library's copying of this object: made at start-up. The
  // clock must know of hidden time from the first moment, game or not.
  $KelvoPage__postset: 'KelvoPage.keys = new Uint8Array(256); KelvoPage.held = new Uint8Array(256);' +
                       'KelvoPage.watchVisibility();',
  $KelvoPage__deps: ['$KelvoGl'],
  $KelvoPage: {
    events: [],               // [message, wParam, lParam], oldest first
    keys: null,               // per virtual key: 1 down, 2 pressed since the last read
    held: null,               // per virtual key: which sources hold it (the bits below)
    KEYBOARD: 1, TOUCH: 2, CONTROLLER: 4, MOUSE: 8,
    handlers: [],             // [target, type, listener, options], to remove them all together
    // Keys whose default action the browser must not take (Space and the arrows scroll).
    takenKeys: [32, 37, 38, 39, 40],
    client: [800, 600],       // the window's client area, in the game's units
    buffer: null,             // the drawing buffer's size once it must change, [width, height]
    ratio: 1,                 // the device pixel ratio the window was laid out for
    touchControls: false,
    firstFrameShown: false,   // Module.onFirstFrame has been called
    hiddenSince: null,        // performance.now() when the page was hidden, while it is
    hiddenTotal: 0,           // every hidden time before, which the game's clock leaves out
    // Frames go at the display's rate, at most 60 a second: each waits for the first animation
    // frame at or after the next tick of a steady 1/60 s schedule (`nextTick`, in the animation
    // frames' time), less a little for the jitter of timers.
    period: 1000 / 60,
    tolerance: 2,
    nextTick: null,

    element: function(id) { return document.getElementById(id); },

    // A C string in the system's narrow code page, read byte by byte.
    text: function(pointer) {
      var text = '';
      for (var at = pointer; HEAPU8[at] !== 0; ++at) text += String.fromCharCode(HEAPU8[at]);
      return text;
    },

    post: function(message, wParam, lParam) {
      KelvoPage.events.push([message >>> 0, wParam >>> 0, lParam | 0]);
    },

    listen: function(target, type, listener, options) {
      target.addEventListener(type, listener, options);
      KelvoPage.handlers.push([target, type, listener, options]);
    },

    // ---- The key table ----
    // A key is down while any source holds it; a source's press and release of a key that no
    // other source holds come as the key's own messages, with a repeat count of 1 (bit 29 Alt,
    // bit 30 the previous state, bit 31 the transition).
    press: function(key, source, altKey, repeat) {
      var keys = KelvoPage.keys, held = KelvoPage.held;
      var wasDown = held[key] !== 0;
      held[key] |= source;
      if ((keys[key] & 1) === 0) keys[key] = 3;
      if (key === 1) return KelvoPage.post(0x201, 1, KelvoPage.mouseAt);  // WM_LBUTTONDOWN
      if (wasDown && !repeat) return;
      var data = 1 | (altKey ? 1 << 29 : 0) | (wasDown ? 1 << 30 : 0);
      KelvoPage.post(altKey ? 0x104 : 0x100, key, data);  // WM_SYSKEYDOWN, WM_KEYDOWN
    },
    release: function(key, source, altKey) {
      var held = KelvoPage.held;
      if ((held[key] & source) === 0) return;
      held[key] &= ~source;
      if (held[key] !== 0) return;
      KelvoPage.keys[key] &= ~1;
      if (key === 1) return KelvoPage.post(0x202, 0, KelvoPage.mouseAt);  // WM_LBUTTONUP
      KelvoPage.post(altKey ? 0x105 : 0x101, key, 0xC0000001 | (altKey ? 1 << 29 : 0));
    },
    // A release elsewhere never arrives: what `sources` held counts as up, without messages.
    forget: function(sources) {
      var keys = KelvoPage.keys, held = KelvoPage.held;
      for (var key = 0; key < 256; ++key) {
        if ((held[key] & sources) === 0) continue;
        held[key] &= ~sources;
        if (held[key] === 0) keys[key] = 0;
      }
    },
    mouseAt: 0,

    // ---- Events ----
    attach: function() {
      if (KelvoPage.handlers.length !== 0) return;
      var canvas = KelvoPage.element('kelvo-canvas');
      var listen = KelvoPage.listen;
      var taken = function(event, key) {
        if (KelvoPage.takenKeys.indexOf(key) >= 0) event.preventDefault();
      };
      listen(canvas, 'keydown', function(event) {
        var key = event.keyCode & 0xFF;
        KelvoPage.showTouchControls(false);  // a player with a keyboard
        KelvoPage.press(key, KelvoPage.KEYBOARD, event.altKey, event.repeat);
        taken(event, key);
      });
      listen(canvas, 'keyup', function(event) {
        var key = event.keyCode & 0xFF;
        // A key pressed elsewhere still comes up here, as on Windows.
        if (KelvoPage.held[key] === 0) {
          KelvoPage.post(event.altKey ? 0x105 : 0x101, key, 0xC0000001 | (event.altKey ? 1 << 29 : 0));
        }
        else KelvoPage.release(key, KelvoPage.KEYBOARD, event.altKey);
        taken(event, key);
      });
      // Mouse, pen and touch alike: the primary button is the left mouse button, at its place in
      // the client area's own units, whatever size the canvas is shown at.
      var place = function(event) {
        var box = canvas.getBoundingClientRect();
        var scaleX = box.width > 0 ? KelvoPage.client[0] / box.width : 1;
        var scaleY = box.height > 0 ? KelvoPage.client[1] / box.height : 1;
        var x = Math.max(0, Math.round((event.clientX - box.left) * scaleX)) & 0xFFFF;
        var y = Math.max(0, Math.round((event.clientY - box.top) * scaleY)) & 0xFFFF;
        KelvoPage.mouseAt = x | (y << 16);
      };
      listen(canvas, 'pointerdown', function(event) {
        if (event.button !== 0) return;
        if (event.pointerType === 'touch') KelvoPage.showTouchControls(true);
        canvas.focus();
        if (canvas.setPointerCapture) canvas.setPointerCapture(event.pointerId);
        place(event);
        KelvoPage.press(1, KelvoPage.MOUSE);
        event.preventDefault();
      });
      var buttonUp = function(event) {
        if (event.button !== 0 && event.type === 'pointerup') return;
        place(event);
        KelvoPage.release(1, KelvoPage.MOUSE);
      };
      listen(canvas, 'pointerup', buttonUp);
      listen(canvas, 'pointercancel', buttonUp);
      // Keys released while the canvas had no focus never arrive; the touch controls and a
      // controller hold theirs until the page itself loses the focus.
      listen(canvas, 'blur', function() { KelvoPage.forget(KelvoPage.KEYBOARD | KelvoPage.MOUSE); });
      listen(window, 'blur', function() { KelvoPage.forget(0xFF); });
      listen(document, 'visibilitychange', function() { KelvoPage.forget(0xFF); });
      listen(KelvoPage.element('kelvo-close'), 'click', function() {
        KelvoPage.post(0x112, 0xF060, 0);  // WM_SYSCOMMAND, SC_CLOSE
      });
      KelvoPage.attachTouchControls();
      KelvoPage.attachLayout();
    },

    detach: function() {
      KelvoPage.handlers.forEach(function(h) { h[0].removeEventListener(h[1], h[2], h[3]); });
      KelvoPage.handlers = [];
      KelvoPage.keys.fill(0);
      KelvoPage.held.fill(0);
      KelvoPage.events = [];
      KelvoPage.showTouchControls(false);
    },

    // ---- Touch controls: the keys that play the game, held while touched ----
    attachTouchControls: function() {
      var pad = KelvoPage.element('kelvo-touch');
      KelvoPage.touchControls = false;
      pad.querySelectorAll('[data-key]').forEach(function(control) {
        var key = Number(control.dataset.key);
        var touching = {};  // pointer ids on this control
        var down = function(event) {
          touching[event.pointerId] = true;
          control.classList.add('held');
          KelvoPage.press(key, KelvoPage.TOUCH);
          event.preventDefault();  // no focus change, no mouse events, no text selection
        };
        var up = function(event) {
          if (!touching[event.pointerId]) return;
          delete touching[event.pointerId];
          if (Object.keys(touching).length !== 0) return;
          control.classList.remove('held');
          KelvoPage.release(key, KelvoPage.TOUCH);
        };
        KelvoPage.listen(control, 'pointerdown', down);
        KelvoPage.listen(control, 'pointerup', up);
        KelvoPage.listen(control, 'pointercancel', up);
        KelvoPage.listen(control, 'contextmenu', function(event) { event.preventDefault(); });
      });
      if (window.matchMedia('(pointer: coarse)').matches) KelvoPage.showTouchControls(true);
    },

    showTouchControls: function(shown) {
      if (KelvoPage.touchControls === shown) return;
      KelvoPage.touchControls = shown;
      if (!shown) KelvoPage.forget(KelvoPage.TOUCH);
      KelvoPage.element('kelvo-touch').hidden = !shown;
      document.body.classList.toggle('touch', shown);
      KelvoPage.layout();
    },

    // ---- Game controllers (the Gamepad API's standard mapping), once per frame ----
    // The D-pad and the left stick are the arrows, the bottom face button Space, Start Escape.
    pollControllers: function() {
      if (!navigator.getGamepads) return;
      var want = [0, 0, 0, 0, 0, 0];  // Left, Up, Right, Down, Space, Escape
      var pads = navigator.getGamepads();
      for (var i = 0; i < pads.length; ++i) {
        var pad = pads[i];
        if (!pad || !pad.connected || pad.mapping !== 'standard') continue;
        var on = function(n) { return pad.buttons[n] && pad.buttons[n].pressed ? 1 : 0; };
        var x = pad.axes[0] || 0, y = pad.axes[1] || 0;
        want[0] |= on(14) | (x < -0.5); want[1] |= on(12) | (y < -0.5);
        want[2] |= on(15) | (x > 0.5); want[3] |= on(13) | (y > 0.5);
        want[4] |= on(0); want[5] |= on(9);
      }
      var keys = [37, 38, 39, 40, 32, 27], source = KelvoPage.CONTROLLER;
      for (var k = 0; k < keys.length; ++k) {
        var holding = (KelvoPage.held[keys[k]] & source) !== 0;
        if (want[k] && !holding) KelvoPage.press(keys[k], source);
        else if (!want[k] && holding) KelvoPage.release(keys[k], source);
      }
    },

    // ---- The window on the screen ----
    // The caption and canvas fit the viewport (less the touch controls' room), keeping the
    // client area's shape; larger than the client area only when they fill a screen. The drawing
    // buffer has the device pixels of the canvas's shown size.
    attachLayout: function() {
      var layout = function() { KelvoPage.layout(); };
      KelvoPage.listen(window, 'resize', layout);
      KelvoPage.listen(document, 'fullscreenchange', layout);
      var full = KelvoPage.element('kelvo-full');
      full.hidden = !document.fullscreenEnabled;
      KelvoPage.listen(full, 'click', function() {
        var window_ = KelvoPage.element('kelvo-window');
        if (document.fullscreenElement) document.exitFullscreen();
        else window_.requestFullscreen().catch(function() {});
      });
      KelvoPage.layout();
    },

    layout: function() {
      var canvas = KelvoPage.element('kelvo-canvas');
      var windowElement = KelvoPage.element('kelvo-window');
      if (!canvas || windowElement.hidden) return;
      var w = KelvoPage.client[0], h = KelvoPage.client[1];
      var fullscreen = document.fullscreenElement === windowElement;
      var fills = fullscreen || window.matchMedia('(display-mode: fullscreen), (display-mode: standalone)').matches;
      var room = document.documentElement;
      var width = room.clientWidth, height = room.clientHeight;
      var caption = KelvoPage.element('kelvo-caption').offsetHeight;
      var frame = fills ? 0 : 2;  // the window's border
      var pad = KelvoPage.element('kelvo-touch');
      if (KelvoPage.touchControls) {
        // Beside the picture when the screen is wide (a group on each side), below it when it
        // is tall (page.css lays them out so).
        if (width > height) {
          width -= 2 * Math.max(pad.firstElementChild.offsetWidth, pad.lastElementChild.offsetWidth);
        } else {
          height -= pad.offsetHeight;
        }
      }
      var scale = Math.min((width - frame) / w, (height - caption - frame) / h);
      if (!fills) scale = Math.min(scale, 1);
      var shownWidth = Math.max(1, Math.floor(w * scale));
      var shownHeight = shownWidth * h / w;
      canvas.style.width = shownWidth + 'px';
      canvas.style.height = shownHeight + 'px';
      windowElement.style.width = fullscreen ? '' : shownWidth + 'px';
      var ratio = KelvoPage.ratio = window.devicePixelRatio || 1;
      var buffer = [Math.max(1, Math.round(shownWidth * ratio)), Math.max(1, Math.round(shownHeight * ratio))];
      if (buffer[0] !== canvas.width || buffer[1] !== canvas.height) KelvoPage.buffer = buffer;
    },

    // The drawing buffer takes its new size between frames, as a window system's would, with
    // the viewport on the whole of it. Before the first context the canvas simply has it.
    resizeBuffer: function() {
      var buffer = KelvoPage.buffer;
      if (!buffer) return;
      KelvoPage.buffer = null;
      var canvas = KelvoPage.element('kelvo-canvas');
      canvas.width = buffer[0];
      canvas.height = buffer[1];
      if (KelvoGl.gl) KelvoGl.gl.viewport(0, 0, buffer[0], buffer[1]);
    },

    // ---- The clock and the frames ----
    watchVisibility: function() {
      var update = function() {
        var now = performance.now();
        if (document.hidden) {
          if (KelvoPage.hiddenSince === null) KelvoPage.hiddenSince = now;
        } else if (KelvoPage.hiddenSince !== null) {
          KelvoPage.hiddenTotal += now - KelvoPage.hiddenSince;
          KelvoPage.hiddenSince = null;
        }
      };
      document.addEventListener('visibilitychange', update);
      update();
    },

    // The page's time less the time it was hidden: a hidden page's clock stands still.
    now: function() {
      var now = KelvoPage.hiddenSince !== null ? KelvoPage.hiddenSince : performance.now();
      return now - KelvoPage.hiddenTotal;
    },

    // Calls `done` at the animation frame that starts the next game frame. After a stall of a
    // period or more (a hidden page, a slow frame) the schedule starts anew from that frame:
    // missed ticks are not made up.
    nextFrame: function(done) {
      requestAnimationFrame(function frame(time) {
        if (typeof time !== 'number') time = performance.now();
        var next = KelvoPage.nextTick, period = KelvoPage.period;
        if (next !== null && time < next - KelvoPage.tolerance) {
          requestAnimationFrame(frame);
          return;
        }
        KelvoPage.nextTick = next === null || time - next >= period ? time + period : next + period;
        // A move to a screen of another density (or a zoom) may come with no event at all.
        if ((window.devicePixelRatio || 1) !== KelvoPage.ratio) KelvoPage.layout();
        KelvoPage.resizeBuffer();
        KelvoPage.pollControllers();
        done();
      });
    },
  },

  // ---- The window ----
  kelvo_page_set_title__deps: ['$KelvoPage'],
  kelvo_page_set_title: function(title) {
    var text = KelvoPage.text(title);
    document.title = text;
    KelvoPage.element('kelvo-title').textContent = text;
    KelvoPage.attach();
  },

  // Both icon groups share one set of images: the page's icon.
  kelvo_page_set_icon__deps: ['$KelvoPage'],
  kelvo_page_set_icon: function(resource) {
    var link = document.querySelector('link[rel="icon"]');
    if (!link) {
      link = document.createElement('link');
      link.rel = 'icon';
      document.head.appendChild(link);
    }
    link.type = 'image/svg+xml';
    link.href = 'kelvo.svg';
    link.dataset.resource = String(resource);
  },

  kelvo_page_set_client_size__deps: ['$KelvoPage'],
  kelvo_page_set_client_size: function(width, height) {
    KelvoPage.client = [width, height];
    var canvas = KelvoPage.element('kelvo-canvas');
    // Shown at this size until the page lays the window out.
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    KelvoPage.layout();
    if (!KelvoGl.gl) {
      KelvoPage.buffer = KelvoPage.buffer || [width, height];
      KelvoPage.resizeBuffer();
    }
  },

  kelvo_page_show__deps: ['$KelvoPage'],
  kelvo_page_show: function(visible) {
    KelvoPage.element('kelvo-window').hidden = !visible;
    if (visible) {
      KelvoPage.element('kelvo-status').hidden = true;
      KelvoPage.layout();
      if (!KelvoGl.gl) KelvoPage.resizeBuffer();
      KelvoPage.element('kelvo-canvas').focus();
    } else {
      KelvoPage.detach();
    }
  },

  kelvo_page_next_event__deps: ['$KelvoPage'],
  kelvo_page_next_event: function(message, wParam, lParam) {
    var event = KelvoPage.events.shift();
    if (!event) return 0;
    HEAPU32[message >> 2] = event[0];
    HEAPU32[wParam >> 2] = event[1];
    HEAP32[lParam >> 2] = event[2];
    return 1;
  },

  // The high bit while down; bit 0 once per press, for the first read after it.
  kelvo_page_key_state__deps: ['$KelvoPage'],
  kelvo_page_key_state: function(key) {
    var state = KelvoPage.keys[key];
    KelvoPage.keys[key] = state & 1;
    return ((state & 1) ? -32768 : 0) | ((state & 2) ? 1 : 0);
  },

  kelvo_page_now_ms__deps: ['$KelvoPage'],
  kelvo_page_now_ms: function() {
    return KelvoPage.now();
  },

  kelvo_page_debug_output__deps: ['$KelvoPage'],
  kelvo_page_debug_output: function(text) {
    console.log(KelvoPage.text(text));
  },

  // Hands the frame to the browser and waits for the animation frame of the next one. The page
  // counts the frames swapped (Module.swaps), and after the first calls Module.onFirstFrame.
  kelvo_page_wait_for_frame__deps: ['$KelvoPage'],
  kelvo_page_wait_for_frame: function() {
    // (Called again when the game resumes, to return: only the first call counts.)
    return Asyncify.handleSleep(function(wakeUp) {
      Module['swaps'] = (Module['swaps'] | 0) + 1;
      if (!KelvoPage.firstFrameShown) {
        // The page's own work that can wait (its offline copy) starts once the game shows.
        KelvoPage.firstFrameShown = true;
        if (Module['onFirstFrame']) setTimeout(Module['onFirstFrame'], 0);
      }
      KelvoPage.nextFrame(function() { wakeUp(); });
    });
  },

  // The game is over: nothing listens any more, every context is given back, and the page says
  // how it ended.
  kelvo_page_end__deps: ['$KelvoPage', '$KelvoGl'],
  kelvo_page_end: function(exitCode) {
    KelvoPage.detach();
    KelvoGl.end();
    ['kelvo-window', 'kelvo-status', 'kelvo-help'].forEach(function(id) {
      KelvoPage.element(id).hidden = true;
    });
    if (document.fullscreenElement) document.exitFullscreen().catch(function() {});
    KelvoPage.element('kelvo-ended-text').textContent =
        'The game has ended with exit code ' + exitCode + '.';
    document.documentElement.dataset.exitCode = String(exitCode);
    KelvoPage.element('kelvo-ended').hidden = false;
    KelvoPage.element('kelvo-again').focus();
  },
};

mergeInto(LibraryManager.library, LibraryKelvoPage);
