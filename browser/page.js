// The page's side of the browser layer (linked with --js-library): the canvas and its events,
// the dialogs, the clock, the console, and WebGL2 standing in for OpenGL. The layer's C++ files
// call these functions; nothing here runs game code. Event handlers only turn a DOM event into a
// window message record or a bit of the key table, and they are added and removed together.

var LibraryKelvoPage = {
  // Typed arrays do not survive the library's copying of this object: made at start-up.
  $KelvoPage__postset: 'KelvoPage.keys = new Uint8Array(256);',
  $KelvoPage: {
    events: [],               // [message, wParam, lParam], oldest first
    keys: null,               // per virtual key: 1 down, 2 pressed since the last read
    handlers: [],             // [target, type, listener], to remove them all together
    contexts: [null],         // rendering contexts by number; 0 is none
    gl: null,                 // the current context's WebGL2
    // OpenGL names. Programs and shaders share one set of names, as in OpenGL.
    buffers: [null],
    vertexArrays: [null],
    programs: [null],
    // Per program name: uniform locations handed out, and the names they were asked by.
    locations: {},
    currentProgram: 0,
    pendingError: 0,          // an error found here rather than by WebGL
    // Keys whose default action the browser must not take (Space and the arrows scroll).
    takenKeys: [32, 37, 38, 39, 40],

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

    attach: function() {
      if (KelvoPage.handlers.length !== 0) return;
      var canvas = KelvoPage.element('kelvo-canvas');
      var WM_KEYDOWN = 0x100, WM_KEYUP = 0x101, WM_SYSKEYDOWN = 0x104, WM_SYSKEYUP = 0x105;
      var WM_LBUTTONDOWN = 0x201, WM_LBUTTONUP = 0x202, WM_SYSCOMMAND = 0x112;
      var SC_CLOSE = 0xF060, VK_LBUTTON = 1, ALT_DOWN = 1 << 29;
      var keys = KelvoPage.keys;
      function keyData(event, up) {
        // A repeat count of 1; bit 29 Alt, bit 30 the previous state, bit 31 the transition.
        var data = 1 | (event.altKey ? ALT_DOWN : 0);
        if (up) data |= 0xC0000000;
        else if (event.repeat) data |= 1 << 30;
        return data;
      }
      KelvoPage.listen(canvas, 'keydown', function(event) {
        var key = event.keyCode & 0xFF;
        if ((keys[key] & 1) === 0) keys[key] = 3;
        KelvoPage.post(event.altKey ? WM_SYSKEYDOWN : WM_KEYDOWN, key, keyData(event, false));
        if (KelvoPage.takenKeys.indexOf(key) >= 0) event.preventDefault();
      });
      KelvoPage.listen(canvas, 'keyup', function(event) {
        var key = event.keyCode & 0xFF;
        keys[key] &= ~1;
        KelvoPage.post(event.altKey ? WM_SYSKEYUP : WM_KEYUP, key, keyData(event, true));
        if (KelvoPage.takenKeys.indexOf(key) >= 0) event.preventDefault();
      });
      // Mouse, pen and touch alike: the primary button is the left mouse button.
      function position(event) {
        var box = canvas.getBoundingClientRect();
        var x = Math.max(0, Math.round(event.clientX - box.left)) & 0xFFFF;
        var y = Math.max(0, Math.round(event.clientY - box.top)) & 0xFFFF;
        return x | (y << 16);
      }
      KelvoPage.listen(canvas, 'pointerdown', function(event) {
        if (event.button !== 0) return;
        canvas.focus();
        if (canvas.setPointerCapture) canvas.setPointerCapture(event.pointerId);
        if ((keys[VK_LBUTTON] & 1) === 0) keys[VK_LBUTTON] = 3;
        KelvoPage.post(WM_LBUTTONDOWN, 1, position(event));
        event.preventDefault();
      });
      function buttonUp(event) {
        if (event.button !== 0 && event.type === 'pointerup') return;
        if ((keys[VK_LBUTTON] & 1) === 0) return;
        keys[VK_LBUTTON] &= ~1;
        KelvoPage.post(WM_LBUTTONUP, 0, position(event));
      }
      KelvoPage.listen(canvas, 'pointerup', buttonUp);
      KelvoPage.listen(canvas, 'pointercancel', buttonUp);
      // A key released while the page had no focus never arrives: every key counts as up.
      function forgetKeys() { keys.fill(0); }
      KelvoPage.listen(canvas, 'blur', forgetKeys);
      KelvoPage.listen(window, 'blur', forgetKeys);
      KelvoPage.listen(document, 'visibilitychange', forgetKeys);
      KelvoPage.listen(KelvoPage.element('kelvo-close'), 'click', function() {
        KelvoPage.post(WM_SYSCOMMAND, SC_CLOSE, 0);
      });
    },

    detach: function() {
      KelvoPage.handlers.forEach(function(h) { h[0].removeEventListener(h[1], h[2], h[3]); });
      KelvoPage.handlers = [];
      KelvoPage.keys.fill(0);
      KelvoPage.events = [];
    },

    // ---- OpenGL names ----
    newName: function(table, object) {
      if (!object) return 0;
      table.push(object);
      return table.length - 1;
    },
    object: function(table, name) {
      return table[name] || null;
    },
    // WebGL throws where OpenGL flags an error: a name OpenGL never gave out is an invalid
    // value, a shader's name where a program's belongs (or the other way) an invalid operation.
    // Null then, and the call is not made.
    ofKind: function(name, kind) {
      var object = KelvoPage.programs[name];
      if (!object) {
        KelvoPage.error(0x501);
        return null;
      }
      if (!(object instanceof kind)) {
        KelvoPage.error(0x502);
        return null;
      }
      return object;
    },
    program: function(name) { return KelvoPage.ofKind(name, WebGLProgram); },
    shader: function(name) { return KelvoPage.ofKind(name, WebGLShader); },
    error: function(code) {
      if (KelvoPage.pendingError === 0) KelvoPage.pendingError = code;
    },
    // The form WebGL2's compiler takes: OpenGL ES's version line and a default float
    // precision; the line numbers of the compiler's log stay those of the file.
    shaderForWeb: function(source) {
      return source.replace(/^#version 330[ \t]*(core)?[ \t]*\r?\n/,
                            '#version 300 es\nprecision highp float;\n#line 2\n');
    },
    infoLogLength: function(log) {
      return log ? log.length + 1 : 0;
    },
    copyLog: function(log, bufferSize, lengthOut, buffer) {
      log = log || '';
      var count = bufferSize > 0 ? Math.min(log.length, bufferSize - 1) : 0;
      if (buffer && bufferSize > 0) {
        for (var i = 0; i < count; ++i) HEAPU8[buffer + i] = log.charCodeAt(i) & 0xFF;
        HEAPU8[buffer + count] = 0;
      }
      if (lengthOut) HEAP32[lengthOut >> 2] = count;
    },
    writeParameter: function(value, out) {
      if (value === null || value === undefined) return;  // WebGL has flagged the error
      HEAP32[out >> 2] = typeof value === 'boolean' ? (value ? 1 : 0) : value;
    },
    uniform: function(location) {
      var table = KelvoPage.locations[KelvoPage.currentProgram];
      var object = table && table.objects[location];
      if (!object) KelvoPage.error(0x502);  // not a location of the program in use
      return object || null;
    },
    // Location -1 is ignored, as OpenGL does.
    uniformFloats: function(method, size, location, count, pointer) {
      if (KelvoPage.gl && location !== -1)
        KelvoPage.gl[method](KelvoPage.uniform(location), KelvoPage.floats(pointer, size * count));
    },
    floats: function(pointer, count) {
      return HEAPF32.subarray(pointer >> 2, (pointer >> 2) + count);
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

  // Both icon groups share one set of images: the page's icon file.
  kelvo_page_set_icon__deps: ['$KelvoPage'],
  kelvo_page_set_icon: function(resource) {
    var link = document.querySelector('link[rel="icon"]');
    if (!link) {
      link = document.createElement('link');
      link.rel = 'icon';
      document.head.appendChild(link);
    }
    link.href = 'kelvo.ico';
    link.dataset.resource = String(resource);
  },

  kelvo_page_set_client_size__deps: ['$KelvoPage'],
  kelvo_page_set_client_size: function(width, height) {
    var canvas = KelvoPage.element('kelvo-canvas');
    canvas.width = width;
    canvas.height = height;
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
  },

  kelvo_page_show__deps: ['$KelvoPage'],
  kelvo_page_show: function(visible) {
    KelvoPage.element('kelvo-window').hidden = !visible;
    if (visible) {
      KelvoPage.element('kelvo-status').hidden = true;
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

  kelvo_page_confirm__deps: ['$KelvoPage'],
  kelvo_page_confirm: function(text) {
    return window.confirm(KelvoPage.text(text)) ? 1 : 0;
  },

  kelvo_page_alert__deps: ['$KelvoPage'],
  kelvo_page_alert: function(text) {
    window.alert(KelvoPage.text(text));
  },

  kelvo_page_now_ms: function() {
    return performance.now();
  },

  kelvo_page_debug_output__deps: ['$KelvoPage'],
  kelvo_page_debug_output: function(text) {
    console.log(KelvoPage.text(text));
  },

  // ---- Rendering contexts ----
  kelvo_page_create_context__deps: ['$KelvoPage'],
  kelvo_page_create_context: function() {
    var gl = KelvoPage.element('kelvo-canvas').getContext('webgl2', {
      alpha: false, depth: true, stencil: false, antialias: false,
      premultipliedAlpha: true, preserveDrawingBuffer: false,
    });
    if (!gl) return 0;
    KelvoPage.contexts.push(gl);
    return KelvoPage.contexts.length - 1;
  },

  kelvo_page_make_current__deps: ['$KelvoPage'],
  kelvo_page_make_current: function(context) {
    KelvoPage.gl = KelvoPage.contexts[context] || null;
  },

  kelvo_page_delete_context__deps: ['$KelvoPage'],
  kelvo_page_delete_context: function(context) {
    var gl = KelvoPage.contexts[context];
    if (!gl) return;
    var lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
    KelvoPage.contexts[context] = null;
  },

  kelvo_page_wait_for_frame__deps: ['$KelvoPage'],
  kelvo_page_wait_for_frame: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      requestAnimationFrame(function() { wakeUp(); });
    });
  },

  // The game is over: nothing listens any more, every context is given back, and the page says
  // how it ended.
  kelvo_page_end__deps: ['$KelvoPage', 'kelvo_page_delete_context'],
  kelvo_page_end: function(exitCode) {
    KelvoPage.detach();
    for (var i = 1; i < KelvoPage.contexts.length; ++i) _kelvo_page_delete_context(i);
    KelvoPage.gl = null;
    KelvoPage.element('kelvo-window').hidden = true;
    KelvoPage.element('kelvo-status').hidden = true;
    KelvoPage.element('kelvo-help').hidden = true;
    KelvoPage.element('kelvo-ended-text').textContent =
        'The game has ended with exit code ' + exitCode + '.';
    document.documentElement.dataset.exitCode = String(exitCode);
    var ended = KelvoPage.element('kelvo-ended');
    ended.hidden = false;
    KelvoPage.element('kelvo-again').focus();
  },

  // ---- OpenGL 1.1 ----
  kelvo_glEnable__deps: ['$KelvoPage'],
  kelvo_glEnable: function(capability) { if (KelvoPage.gl) KelvoPage.gl.enable(capability); },
  kelvo_glDisable__deps: ['$KelvoPage'],
  kelvo_glDisable: function(capability) { if (KelvoPage.gl) KelvoPage.gl.disable(capability); },
  kelvo_glBlendFunc__deps: ['$KelvoPage'],
  kelvo_glBlendFunc: function(source, destination) {
    if (KelvoPage.gl) KelvoPage.gl.blendFunc(source, destination);
  },
  kelvo_glDepthFunc__deps: ['$KelvoPage'],
  kelvo_glDepthFunc: function(func) { if (KelvoPage.gl) KelvoPage.gl.depthFunc(func); },
  kelvo_glDepthMask__deps: ['$KelvoPage'],
  kelvo_glDepthMask: function(flag) { if (KelvoPage.gl) KelvoPage.gl.depthMask(!!flag); },
  kelvo_glClear__deps: ['$KelvoPage'],
  kelvo_glClear: function(mask) { if (KelvoPage.gl) KelvoPage.gl.clear(mask); },
  kelvo_glClearColor__deps: ['$KelvoPage'],
  kelvo_glClearColor: function(r, g, b, a) { if (KelvoPage.gl) KelvoPage.gl.clearColor(r, g, b, a); },
  kelvo_glClearDepthf__deps: ['$KelvoPage'],
  kelvo_glClearDepthf: function(depth) { if (KelvoPage.gl) KelvoPage.gl.clearDepth(depth); },
  kelvo_glDrawElements__deps: ['$KelvoPage'],
  kelvo_glDrawElements: function(mode, count, type, offset) {
    if (KelvoPage.gl) KelvoPage.gl.drawElements(mode, count, type, offset);
  },
  kelvo_glGetError__deps: ['$KelvoPage'],
  kelvo_glGetError: function() {
    if (!KelvoPage.gl) return 0;
    var error = KelvoPage.pendingError;
    if (error !== 0) {
      KelvoPage.pendingError = 0;
      return error;
    }
    return KelvoPage.gl.getError();
  },
  kelvo_glGetBooleanv__deps: ['$KelvoPage'],
  kelvo_glGetBooleanv: function(name, out) {
    if (!KelvoPage.gl) return;
    // WebGL has no query for it: every WebGL implementation compiles shaders at run time.
    if (name === 0x8DFA) {  // GL_SHADER_COMPILER
      HEAPU8[out] = 1;
      return;
    }
    var value = KelvoPage.gl.getParameter(name);
    if (value !== null && value !== undefined) HEAPU8[out] = value ? 1 : 0;
  },

  // ---- The run-time functions ----
  kelvo_glActiveTexture__deps: ['$KelvoPage'],
  kelvo_glActiveTexture: function(texture) { if (KelvoPage.gl) KelvoPage.gl.activeTexture(texture); },
  kelvo_glAttachShader__deps: ['$KelvoPage'],
  kelvo_glAttachShader: function(program, shader) {
    if (!KelvoPage.gl) return;
    var programObject = KelvoPage.program(program);
    var shaderObject = programObject && KelvoPage.shader(shader);
    if (shaderObject) KelvoPage.gl.attachShader(programObject, shaderObject);
  },
  kelvo_glBindBuffer__deps: ['$KelvoPage'],
  kelvo_glBindBuffer: function(target, buffer) {
    if (KelvoPage.gl) KelvoPage.gl.bindBuffer(target, KelvoPage.object(KelvoPage.buffers, buffer));
  },
  kelvo_glBindVertexArray__deps: ['$KelvoPage'],
  kelvo_glBindVertexArray: function(array) {
    if (KelvoPage.gl) KelvoPage.gl.bindVertexArray(KelvoPage.object(KelvoPage.vertexArrays, array));
  },
  kelvo_glBufferData__deps: ['$KelvoPage'],
  kelvo_glBufferData: function(target, size, data, usage) {
    if (!KelvoPage.gl) return;
    if (data) KelvoPage.gl.bufferData(target, HEAPU8.subarray(data, data + size), usage);
    else KelvoPage.gl.bufferData(target, size, usage);
  },
  kelvo_glCompileShader__deps: ['$KelvoPage'],
  kelvo_glCompileShader: function(shader) {
    var object = KelvoPage.gl && KelvoPage.shader(shader);
    if (object) KelvoPage.gl.compileShader(object);
  },
  kelvo_glCreateProgram__deps: ['$KelvoPage'],
  kelvo_glCreateProgram: function() {
    if (!KelvoPage.gl) return 0;
    return KelvoPage.newName(KelvoPage.programs, KelvoPage.gl.createProgram());
  },
  kelvo_glCreateShader__deps: ['$KelvoPage'],
  kelvo_glCreateShader: function(type) {
    if (!KelvoPage.gl) return 0;
    return KelvoPage.newName(KelvoPage.programs, KelvoPage.gl.createShader(type));
  },
  kelvo_glDeleteBuffers__deps: ['$KelvoPage'],
  kelvo_glDeleteBuffers: function(count, names) {
    if (!KelvoPage.gl) return;
    for (var i = 0; i < count; ++i) {
      var name = HEAP32[(names >> 2) + i];
      var buffer = KelvoPage.object(KelvoPage.buffers, name);
      if (buffer) KelvoPage.gl.deleteBuffer(buffer);
      if (name > 0) KelvoPage.buffers[name] = null;
    }
  },
  kelvo_glDeleteProgram__deps: ['$KelvoPage'],
  kelvo_glDeleteProgram: function(program) {
    if (!KelvoPage.gl || program === 0) return;
    var object = KelvoPage.program(program);
    if (!object) return;
    KelvoPage.gl.deleteProgram(object);
    KelvoPage.programs[program] = null;
    delete KelvoPage.locations[program];
  },
  kelvo_glDeleteVertexArrays__deps: ['$KelvoPage'],
  kelvo_glDeleteVertexArrays: function(count, names) {
    if (!KelvoPage.gl) return;
    for (var i = 0; i < count; ++i) {
      var name = HEAP32[(names >> 2) + i];
      var array = KelvoPage.object(KelvoPage.vertexArrays, name);
      if (array) KelvoPage.gl.deleteVertexArray(array);
      if (name > 0) KelvoPage.vertexArrays[name] = null;
    }
  },
  kelvo_glDeleteShader__deps: ['$KelvoPage'],
  kelvo_glDeleteShader: function(shader) {
    if (!KelvoPage.gl || shader === 0) return;
    var object = KelvoPage.shader(shader);
    if (!object) return;
    KelvoPage.gl.deleteShader(object);
    KelvoPage.programs[shader] = null;
  },
  kelvo_glEnableVertexAttribArray__deps: ['$KelvoPage'],
  kelvo_glEnableVertexAttribArray: function(index) {
    if (KelvoPage.gl) KelvoPage.gl.enableVertexAttribArray(index);
  },
  kelvo_glGenBuffers__deps: ['$KelvoPage'],
  kelvo_glGenBuffers: function(count, names) {
    if (!KelvoPage.gl) return;
    for (var i = 0; i < count; ++i) {
      HEAP32[(names >> 2) + i] = KelvoPage.newName(KelvoPage.buffers, KelvoPage.gl.createBuffer());
    }
  },
  kelvo_glGenVertexArrays__deps: ['$KelvoPage'],
  kelvo_glGenVertexArrays: function(count, names) {
    if (!KelvoPage.gl) return;
    for (var i = 0; i < count; ++i) {
      HEAP32[(names >> 2) + i] =
          KelvoPage.newName(KelvoPage.vertexArrays, KelvoPage.gl.createVertexArray());
    }
  },
  kelvo_glGetProgramInfoLog__deps: ['$KelvoPage'],
  kelvo_glGetProgramInfoLog: function(program, bufferSize, length, log) {
    var object = KelvoPage.gl && KelvoPage.program(program);
    if (object) KelvoPage.copyLog(KelvoPage.gl.getProgramInfoLog(object), bufferSize, length, log);
  },
  kelvo_glGetProgramiv__deps: ['$KelvoPage'],
  kelvo_glGetProgramiv: function(program, name, out) {
    var object = KelvoPage.gl && KelvoPage.program(program);
    if (!object) return;
    if (name === 0x8B84) {  // GL_INFO_LOG_LENGTH, which WebGL leaves to the log itself
      HEAP32[out >> 2] = KelvoPage.infoLogLength(KelvoPage.gl.getProgramInfoLog(object));
    } else {
      KelvoPage.writeParameter(KelvoPage.gl.getProgramParameter(object, name), out);
    }
  },
  kelvo_glGetShaderInfoLog__deps: ['$KelvoPage'],
  kelvo_glGetShaderInfoLog: function(shader, bufferSize, length, log) {
    var object = KelvoPage.gl && KelvoPage.shader(shader);
    if (object) KelvoPage.copyLog(KelvoPage.gl.getShaderInfoLog(object), bufferSize, length, log);
  },
  kelvo_glGetShaderiv__deps: ['$KelvoPage'],
  kelvo_glGetShaderiv: function(shader, name, out) {
    var object = KelvoPage.gl && KelvoPage.shader(shader);
    if (!object) return;
    if (name === 0x8B84) {  // GL_INFO_LOG_LENGTH
      HEAP32[out >> 2] = KelvoPage.infoLogLength(KelvoPage.gl.getShaderInfoLog(object));
    } else {
      KelvoPage.writeParameter(KelvoPage.gl.getShaderParameter(object, name), out);
    }
  },
  // WebGL's locations are objects: the game gets small numbers, the same for the same name.
  kelvo_glGetUniformLocation__deps: ['$KelvoPage'],
  kelvo_glGetUniformLocation: function(program, name) {
    var programObject = KelvoPage.gl && KelvoPage.program(program);
    if (!programObject) return -1;
    var text = KelvoPage.text(name);
    var object = KelvoPage.gl.getUniformLocation(programObject, text);
    if (!object) return -1;
    var table = KelvoPage.locations[program] ||
                (KelvoPage.locations[program] = {objects: [], byName: {}});
    if (!(text in table.byName)) {
      table.byName[text] = table.objects.length;
      table.objects.push(object);
    }
    return table.byName[text];
  },
  kelvo_glLinkProgram__deps: ['$KelvoPage'],
  kelvo_glLinkProgram: function(program) {
    var object = KelvoPage.gl && KelvoPage.program(program);
    if (!object) return;
    delete KelvoPage.locations[program];  // a link makes every location anew
    KelvoPage.gl.linkProgram(object);
  },
  kelvo_glShaderSource__deps: ['$KelvoPage'],
  kelvo_glShaderSource: function(shader, count, strings, lengths) {
    var object = KelvoPage.gl && KelvoPage.shader(shader);
    if (!object) return;
    var source = '';
    for (var i = 0; i < count; ++i) {
      var pointer = HEAP32[(strings >> 2) + i];
      var length = lengths ? HEAP32[(lengths >> 2) + i] : -1;
      if (length < 0) source += KelvoPage.text(pointer);
      else for (var at = 0; at < length; ++at) source += String.fromCharCode(HEAPU8[pointer + at]);
    }
    KelvoPage.gl.shaderSource(object, KelvoPage.shaderForWeb(source));
  },
  kelvo_glUniform1fv__deps: ['$KelvoPage'],
  kelvo_glUniform1fv: function(location, count, value) {
    KelvoPage.uniformFloats('uniform1fv', 1, location, count, value);
  },
  kelvo_glUniform2fv__deps: ['$KelvoPage'],
  kelvo_glUniform2fv: function(location, count, value) {
    KelvoPage.uniformFloats('uniform2fv', 2, location, count, value);
  },
  kelvo_glUniform3fv__deps: ['$KelvoPage'],
  kelvo_glUniform3fv: function(location, count, value) {
    KelvoPage.uniformFloats('uniform3fv', 3, location, count, value);
  },
  kelvo_glUniform4fv__deps: ['$KelvoPage'],
  kelvo_glUniform4fv: function(location, count, value) {
    KelvoPage.uniformFloats('uniform4fv', 4, location, count, value);
  },
  kelvo_glUniformMatrix4fv__deps: ['$KelvoPage'],
  kelvo_glUniformMatrix4fv: function(location, count, transpose, value) {
    if (KelvoPage.gl && location !== -1)
      KelvoPage.gl.uniformMatrix4fv(KelvoPage.uniform(location), !!transpose,
                                    KelvoPage.floats(value, 16 * count));
  },
  kelvo_glUseProgram__deps: ['$KelvoPage'],
  kelvo_glUseProgram: function(program) {
    if (!KelvoPage.gl) return;
    var object = program === 0 ? null : KelvoPage.program(program);
    if (program !== 0 && !object) return;
    KelvoPage.gl.useProgram(object);
    KelvoPage.currentProgram = program;
  },
  kelvo_glVertexAttribPointer__deps: ['$KelvoPage'],
  kelvo_glVertexAttribPointer: function(index, size, type, normalized, stride, offset) {
    if (KelvoPage.gl) KelvoPage.gl.vertexAttribPointer(index, size, type, !!normalized, stride, offset);
  },
};

mergeInto(LibraryManager.library, LibraryKelvoPage);
