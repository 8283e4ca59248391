// OpenGL on the page: WebGL2 standing in for the game's OpenGL 1.1 calls and run-time functions,
// with OpenGL's names for WebGL's objects. Every object the game holds is kept as a record of
// what made it (its kind, its source, its data, its vertex layout) together with the state the
// game set, so that after the browser takes the GPU away and gives it back (a lost, then
// restored context) the layer makes them all again under the names the game holds, and the game
// goes on as if nothing had happened. While the context is lost the calls answer as that lets
// them, with no error that the game would take for a failure.

var LibraryKelvoGl = {
  $KelvoGl__deps: ['$KelvoPage'],
  $KelvoGl: {
    contexts: [null],         // WebGL2 contexts by the layer's number; 0 is none
    gl: null,                 // the current context
    lost: false,              // between its webglcontextlost and webglcontextrestored
    listeners: [],
    // Records by OpenGL name; programs and shaders share one set of names, as in OpenGL.
    buffers: [null],          // {object, target, size, data, usage, serial}
    vertexArrays: [null],     // {object, elements, attributes: [{buffer, size, ...}]}, with the
                              // buffers' records: a deleted buffer lives on in a vertex array
    programs: [null],         // {kind: 'shader', object, type, source, compiled} or
                              // {kind: 'program', object, attached, linked, locations}
    defaultArray: {object: null, elements: null, attributes: []},
    serial: 0,                // buffers made so far: the order to make them again in
    state: null,              // what the game set: made fresh with each context
    pendingError: 0,          // an error found here rather than by WebGL

    freshState: function() {
      return {enabled: {}, blend: [1, 0], depthFunc: 0x201, depthMask: true,
              clearColor: [0, 0, 0, 0], clearDepth: 1, activeTexture: 0x84C0,
              arrayBuffer: 0, vertexArray: 0, program: 0};
    },

    // A name for a new object; 0 when WebGL could make none, except while the context is lost:
    // the object is then made once it is back.
    newName: function(table, record) {
      if (!record.object && !KelvoGl.lost) return 0;
      table.push(record);
      return table.length - 1;
    },
    record: function(table, name) {
      return table[name] || null;
    },
    // WebGL throws where OpenGL flags an error: a name OpenGL never gave out is an invalid
    // value, a shader's name where a program's belongs (or the other way) an invalid operation.
    // Null then, and the call is not made.
    ofKind: function(name, kind) {
      var record = KelvoGl.programs[name];
      if (!record) {
        KelvoGl.error(0x501);
        return null;
      }
      if (record.kind !== kind) {
        KelvoGl.error(0x502);
        return null;
      }
      return record;
    },
    program: function(name) { return KelvoGl.gl ? KelvoGl.ofKind(name, 'program') : null; },
    shader: function(name) { return KelvoGl.gl ? KelvoGl.ofKind(name, 'shader') : null; },
    error: function(code) {
      if (KelvoGl.pendingError === 0) KelvoGl.pendingError = code;
    },
    currentArray: function() {
      return KelvoGl.vertexArrays[KelvoGl.state.vertexArray] || KelvoGl.defaultArray;
    },
    attribute: function(index) {
      var attributes = KelvoGl.currentArray().attributes;
      return attributes[index] || (attributes[index] = {buffer: null, size: 4, type: 0x1406,
          normalized: false, stride: 0, offset: 0, enabled: false});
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
    // What a query on a shader or program answers while the context is lost: it compiled and
    // linked (it will, once the context is back), and there is no log.
    lostParameter: function(record, name) {
      if (name === 0x8B81 || name === 0x8B82) return 1;  // GL_COMPILE_STATUS, GL_LINK_STATUS
      if (name === 0x8B4F) return record.type;            // GL_SHADER_TYPE
      return 0;
    },
    uniform: function(location) {
      var record = KelvoGl.programs[KelvoGl.state.program];
      var table = record && record.locations;
      if (!table || location < 0 || location >= table.objects.length) {
        KelvoGl.error(0x502);  // not a location of the program in use
        return null;
      }
      return table.objects[location];
    },
    // Location -1 is ignored, as OpenGL does.
    uniformFloats: function(method, size, location, count, pointer) {
      if (KelvoGl.gl && location !== -1) {
        KelvoGl.gl[method](KelvoGl.uniform(location), KelvoGl.floats(pointer, size * count));
      }
    },
    floats: function(pointer, count) {
      return HEAPF32.subarray(pointer >> 2, (pointer >> 2) + count);
    },

    listen: function(target, type, listener) {
      target.addEventListener(type, listener);
      KelvoGl.listeners.push([target, type, listener]);
    },

    // The browser may take the GPU away (a reset, a phone reclaiming it) and give it back.
    watchContext: function(canvas, gl) {
      KelvoGl.listen(canvas, 'webglcontextlost', function(event) {
        if (KelvoGl.contexts.indexOf(gl) < 0) return;  // given back by the game itself
        event.preventDefault();  // asks for it back
        KelvoGl.lost = true;
      });
      KelvoGl.listen(canvas, 'webglcontextrestored', function() {
        if (KelvoGl.contexts.indexOf(gl) < 0) return;
        KelvoGl.lost = false;
        KelvoGl.restore(gl);
      });
    },

    // Everything the game made, made again in the order it was first made, under its names.
    restore: function(gl) {
      gl.bindVertexArray(null);
      var buffers = KelvoGl.buffers.filter(Boolean);
      KelvoGl.vertexArrays.concat([KelvoGl.defaultArray]).forEach(function(array) {
        if (!array) return;
        array.attributes.concat([{buffer: array.elements}]).forEach(function(a) {
          if (a.buffer && buffers.indexOf(a.buffer) < 0) buffers.push(a.buffer);
        });
      });
      buffers.sort(function(a, b) { return a.serial - b.serial; });
      buffers.forEach(function(record) {
        record.object = gl.createBuffer();
        if (!record.target) return;
        gl.bindBuffer(record.target, record.object);
        if (record.size) gl.bufferData(record.target, record.data || record.size, record.usage);
      });
      var made = function(type, source, compile) {
        var object = gl.createShader(type);
        gl.shaderSource(object, KelvoGl.shaderForWeb(source));
        if (compile) gl.compileShader(object);
        return object;
      };
      KelvoGl.programs.forEach(function(record) {
        if (!record) return;
        if (record.kind === 'shader') {
          record.object = made(record.type, record.source, record.compiled);
          return;
        }
        record.object = gl.createProgram();
        if (record.linked) {
          // The shaders it was linked with may be gone: copies, given back after the link.
          var copies = record.linked.map(function(shader) {
            var object = made(shader.type, shader.source, true);
            gl.attachShader(record.object, object);
            return object;
          });
          gl.linkProgram(record.object);
          copies.forEach(function(object) {
            gl.detachShader(record.object, object);
            gl.deleteShader(object);
          });
          var table = record.locations;
          table.objects = table.names.map(function(name) {
            return gl.getUniformLocation(record.object, name);
          });
        }
      });
      KelvoGl.programs.forEach(function(record) {
        if (record && record.kind === 'program') {
          record.attached.forEach(function(shader) { gl.attachShader(record.object, shader.object); });
        }
      });
      var lay = function(array) {
        gl.bindVertexArray(array.object);
        array.attributes.forEach(function(a, index) {
          gl.bindBuffer(0x8892, a.buffer ? a.buffer.object : null);  // GL_ARRAY_BUFFER
          gl.vertexAttribPointer(index, a.size, a.type, a.normalized, a.stride, a.offset);
          if (a.enabled) gl.enableVertexAttribArray(index);
        });
        gl.bindBuffer(0x8893, array.elements ? array.elements.object : null);
      };
      KelvoGl.vertexArrays.forEach(function(record) {
        if (!record) return;
        record.object = gl.createVertexArray();
        lay(record);
      });
      lay(KelvoGl.defaultArray);
      var state = KelvoGl.state;
      var array = KelvoGl.vertexArrays[state.vertexArray];
      gl.bindVertexArray(array ? array.object : null);
      var buffer = KelvoGl.buffers[state.arrayBuffer];
      gl.bindBuffer(0x8892, buffer ? buffer.object : null);
      var program = KelvoGl.programs[state.program];
      gl.useProgram(program ? program.object : null);
      Object.keys(state.enabled).forEach(function(capability) {
        if (state.enabled[capability]) gl.enable(Number(capability));
        else gl.disable(Number(capability));
      });
      gl.blendFunc(state.blend[0], state.blend[1]);
      gl.depthFunc(state.depthFunc);
      gl.depthMask(state.depthMask);
      gl.clearColor(state.clearColor[0], state.clearColor[1], state.clearColor[2], state.clearColor[3]);
      gl.clearDepth(state.clearDepth);
      gl.activeTexture(state.activeTexture);
      gl.viewport(0, 0, gl.canvas.width, gl.canvas.height);
    },

    // The page is done with OpenGL: every context is given back, and nothing listens.
    end: function() {
      for (var i = 1; i < KelvoGl.contexts.length; ++i) _kelvo_page_delete_context(i);
      KelvoGl.listeners.forEach(function(l) { l[0].removeEventListener(l[1], l[2]); });
      KelvoGl.listeners = [];
      KelvoGl.gl = null;
    },
  },

  // ---- Rendering contexts ----
  kelvo_page_create_context__deps: ['$KelvoGl'],
  kelvo_page_create_context: function() {
    var canvas = KelvoPage.element('kelvo-canvas');
    var gl = canvas.getContext('webgl2', {
      alpha: false, depth: true, stencil: false, antialias: false,
      premultipliedAlpha: true, preserveDrawingBuffer: false,
    });
    if (!gl) {
      // Beside the game's own box: what the browser lacks, and what to do about it.
      KelvoPage.element('kelvo-no-webgl').hidden = false;
      return 0;
    }
    if (KelvoGl.contexts.indexOf(gl) < 0) KelvoGl.watchContext(canvas, gl);
    KelvoGl.contexts.push(gl);
    KelvoGl.state = KelvoGl.freshState();
    return KelvoGl.contexts.length - 1;
  },

  kelvo_page_make_current__deps: ['$KelvoGl'],
  kelvo_page_make_current: function(context) {
    KelvoGl.gl = KelvoGl.contexts[context] || null;
  },

  kelvo_page_delete_context__deps: ['$KelvoGl'],
  kelvo_page_delete_context: function(context) {
    var gl = KelvoGl.contexts[context];
    if (!gl) return;
    KelvoGl.contexts[context] = null;
    var lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
  },

  // ---- OpenGL 1.1 ----
  kelvo_glEnable__deps: ['$KelvoGl'],
  kelvo_glEnable: function(capability) {
    if (!KelvoGl.gl) return;
    KelvoGl.state.enabled[capability] = true;
    KelvoGl.gl.enable(capability);
  },
  kelvo_glDisable__deps: ['$KelvoGl'],
  kelvo_glDisable: function(capability) {
    if (!KelvoGl.gl) return;
    KelvoGl.state.enabled[capability] = false;
    KelvoGl.gl.disable(capability);
  },
  kelvo_glBlendFunc__deps: ['$KelvoGl'],
  kelvo_glBlendFunc: function(source, destination) {
    if (!KelvoGl.gl) return;
    KelvoGl.state.blend[0] = source;
    KelvoGl.state.blend[1] = destination;
    KelvoGl.gl.blendFunc(source, destination);
  },
  kelvo_glDepthFunc__deps: ['$KelvoGl'],
  kelvo_glDepthFunc: function(func) {
    if (!KelvoGl.gl) return;
    KelvoGl.state.depthFunc = func;
    KelvoGl.gl.depthFunc(func);
  },
  kelvo_glDepthMask__deps: ['$KelvoGl'],
  kelvo_glDepthMask: function(flag) {
    if (!KelvoGl.gl) return;
    KelvoGl.state.depthMask = !!flag;
    KelvoGl.gl.depthMask(!!flag);
  },
  kelvo_glClear__deps: ['$KelvoGl'],
  kelvo_glClear: function(mask) { if (KelvoGl.gl) KelvoGl.gl.clear(mask); },
  kelvo_glClearColor__deps: ['$KelvoGl'],
  kelvo_glClearColor: function(r, g, b, a) {
    if (!KelvoGl.gl) return;
    var color = KelvoGl.state.clearColor;
    color[0] = r; color[1] = g; color[2] = b; color[3] = a;
    KelvoGl.gl.clearColor(r, g, b, a);
  },
  kelvo_glClearDepth__deps: ['$KelvoGl'],
  kelvo_glClearDepth: function(depth) {
    if (!KelvoGl.gl) return;
    KelvoGl.state.clearDepth = depth;
    KelvoGl.gl.clearDepth(depth);
  },
  kelvo_glDrawElements__deps: ['$KelvoGl'],
  kelvo_glDrawElements: function(mode, count, type, offset) {
    if (KelvoGl.gl) KelvoGl.gl.drawElements(mode, count, type, offset);
  },
  // A lost context's own error (CONTEXT_LOST_WEBGL) is none of the game's.
  kelvo_glGetError__deps: ['$KelvoGl'],
  kelvo_glGetError: function() {
    if (!KelvoGl.gl) return 0;
    var error = KelvoGl.pendingError;
    if (error !== 0) {
      KelvoGl.pendingError = 0;
      return error;
    }
    error = KelvoGl.gl.getError();
    return error === 0x9242 ? 0 : error;
  },
  kelvo_glGetBooleanv__deps: ['$KelvoGl'],
  kelvo_glGetBooleanv: function(name, out) {
    if (!KelvoGl.gl) return;
    // WebGL has no query for it: every WebGL implementation compiles shaders at run time.
    if (name === 0x8DFA) {  // GL_SHADER_COMPILER
      HEAPU8[out] = 1;
      return;
    }
    var value = KelvoGl.gl.getParameter(name);
    if (value !== null && value !== undefined) HEAPU8[out] = value ? 1 : 0;
  },

  // ---- The run-time functions ----
  kelvo_glActiveTexture__deps: ['$KelvoGl'],
  kelvo_glActiveTexture: function(texture) {
    if (!KelvoGl.gl) return;
    KelvoGl.state.activeTexture = texture;
    KelvoGl.gl.activeTexture(texture);
  },
  kelvo_glAttachShader__deps: ['$KelvoGl'],
  kelvo_glAttachShader: function(program, shader) {
    var programRecord = KelvoGl.program(program);
    var shaderRecord = programRecord && KelvoGl.shader(shader);
    if (!shaderRecord) return;
    if (programRecord.attached.indexOf(shaderRecord) < 0) programRecord.attached.push(shaderRecord);
    if (programRecord.object && shaderRecord.object) {
      KelvoGl.gl.attachShader(programRecord.object, shaderRecord.object);
    }
  },
  kelvo_glBindBuffer__deps: ['$KelvoGl'],
  kelvo_glBindBuffer: function(target, buffer) {
    if (!KelvoGl.gl) return;
    var record = KelvoGl.record(KelvoGl.buffers, buffer);
    if (record && !record.target) record.target = target;
    if (target === 0x8892) KelvoGl.state.arrayBuffer = buffer;       // GL_ARRAY_BUFFER
    else if (target === 0x8893) KelvoGl.currentArray().elements = record;  // GL_ELEMENT_ARRAY_BUFFER
    KelvoGl.gl.bindBuffer(target, record ? record.object : null);
  },
  kelvo_glBindVertexArray__deps: ['$KelvoGl'],
  kelvo_glBindVertexArray: function(array) {
    if (!KelvoGl.gl) return;
    var record = KelvoGl.record(KelvoGl.vertexArrays, array);
    KelvoGl.state.vertexArray = record ? array : 0;
    KelvoGl.gl.bindVertexArray(record ? record.object : null);
  },
  kelvo_glBufferData__deps: ['$KelvoGl'],
  kelvo_glBufferData: function(target, size, data, usage) {
    if (!KelvoGl.gl) return;
    var record = target === 0x8892 ? KelvoGl.record(KelvoGl.buffers, KelvoGl.state.arrayBuffer)
               : target === 0x8893 ? KelvoGl.currentArray().elements : null;
    var bytes = data ? HEAPU8.subarray(data, data + size) : null;
    if (record) {
      record.size = size;
      record.usage = usage;
      record.data = bytes ? bytes.slice() : null;
    }
    if (bytes) KelvoGl.gl.bufferData(target, bytes, usage);
    else KelvoGl.gl.bufferData(target, size, usage);
  },
  kelvo_glCompileShader__deps: ['$KelvoGl'],
  kelvo_glCompileShader: function(shader) {
    var record = KelvoGl.shader(shader);
    if (!record) return;
    record.compiled = true;
    if (record.object) KelvoGl.gl.compileShader(record.object);
  },
  kelvo_glCreateProgram__deps: ['$KelvoGl'],
  kelvo_glCreateProgram: function() {
    if (!KelvoGl.gl) return 0;
    return KelvoGl.newName(KelvoGl.programs, {kind: 'program', object: KelvoGl.gl.createProgram(),
        attached: [], linked: null, locations: {objects: [], names: [], byName: {}}});
  },
  kelvo_glCreateShader__deps: ['$KelvoGl'],
  kelvo_glCreateShader: function(type) {
    if (!KelvoGl.gl) return 0;
    return KelvoGl.newName(KelvoGl.programs, {kind: 'shader', object: KelvoGl.gl.createShader(type),
                                              type: type, source: '', compiled: false});
  },
  kelvo_glDeleteBuffers__deps: ['$KelvoGl'],
  kelvo_glDeleteBuffers: function(count, names) {
    if (!KelvoGl.gl) return;
    for (var i = 0; i < count; ++i) {
      var name = HEAP32[(names >> 2) + i];
      var record = KelvoGl.record(KelvoGl.buffers, name);
      if (record && record.object) KelvoGl.gl.deleteBuffer(record.object);
      if (name > 0) KelvoGl.buffers[name] = null;
      // Its bindings go back to none; a vertex array keeps it as long as it lives.
      if (name > 0 && KelvoGl.state.arrayBuffer === name) KelvoGl.state.arrayBuffer = 0;
      if (record && KelvoGl.currentArray().elements === record) KelvoGl.currentArray().elements = null;
    }
  },
  kelvo_glDeleteProgram__deps: ['$KelvoGl'],
  kelvo_glDeleteProgram: function(program) {
    if (!KelvoGl.gl || program === 0) return;
    var record = KelvoGl.program(program);
    if (!record) return;
    if (record.object) KelvoGl.gl.deleteProgram(record.object);
    KelvoGl.programs[program] = null;
  },
  kelvo_glDeleteVertexArrays__deps: ['$KelvoGl'],
  kelvo_glDeleteVertexArrays: function(count, names) {
    if (!KelvoGl.gl) return;
    for (var i = 0; i < count; ++i) {
      var name = HEAP32[(names >> 2) + i];
      var record = KelvoGl.record(KelvoGl.vertexArrays, name);
      if (record && record.object) KelvoGl.gl.deleteVertexArray(record.object);
      if (name > 0) KelvoGl.vertexArrays[name] = null;
      if (name > 0 && KelvoGl.state.vertexArray === name) KelvoGl.state.vertexArray = 0;
    }
  },
  kelvo_glDeleteShader__deps: ['$KelvoGl'],
  kelvo_glDeleteShader: function(shader) {
    if (!KelvoGl.gl || shader === 0) return;
    var record = KelvoGl.shader(shader);
    if (!record) return;
    if (record.object) KelvoGl.gl.deleteShader(record.object);
    KelvoGl.programs[shader] = null;
  },
  kelvo_glEnableVertexAttribArray__deps: ['$KelvoGl'],
  kelvo_glEnableVertexAttribArray: function(index) {
    if (!KelvoGl.gl) return;
    KelvoGl.attribute(index).enabled = true;
    KelvoGl.gl.enableVertexAttribArray(index);
  },
  kelvo_glGenBuffers__deps: ['$KelvoGl'],
  kelvo_glGenBuffers: function(count, names) {
    if (!KelvoGl.gl) return;
    for (var i = 0; i < count; ++i) {
      HEAP32[(names >> 2) + i] = KelvoGl.newName(KelvoGl.buffers,
          {object: KelvoGl.gl.createBuffer(), target: 0, size: 0, data: null, usage: 0,
           serial: ++KelvoGl.serial});
    }
  },
  kelvo_glGenVertexArrays__deps: ['$KelvoGl'],
  kelvo_glGenVertexArrays: function(count, names) {
    if (!KelvoGl.gl) return;
    for (var i = 0; i < count; ++i) {
      HEAP32[(names >> 2) + i] = KelvoGl.newName(KelvoGl.vertexArrays,
          {object: KelvoGl.gl.createVertexArray(), elements: null, attributes: []});
    }
  },
  kelvo_glGetProgramInfoLog__deps: ['$KelvoGl'],
  kelvo_glGetProgramInfoLog: function(program, bufferSize, length, log) {
    var record = KelvoGl.program(program);
    if (!record) return;
    var text = KelvoGl.lost || !record.object ? '' : KelvoGl.gl.getProgramInfoLog(record.object);
    KelvoGl.copyLog(text, bufferSize, length, log);
  },
  kelvo_glGetProgramiv__deps: ['$KelvoGl'],
  kelvo_glGetProgramiv: function(program, name, out) {
    var record = KelvoGl.program(program);
    if (!record) return;
    if (KelvoGl.lost || !record.object) {
      HEAP32[out >> 2] = KelvoGl.lostParameter(record, name);
    } else if (name === 0x8B84) {  // GL_INFO_LOG_LENGTH, which WebGL leaves to the log itself
      HEAP32[out >> 2] = KelvoGl.infoLogLength(KelvoGl.gl.getProgramInfoLog(record.object));
    } else {
      KelvoGl.writeParameter(KelvoGl.gl.getProgramParameter(record.object, name), out);
    }
  },
  kelvo_glGetShaderInfoLog__deps: ['$KelvoGl'],
  kelvo_glGetShaderInfoLog: function(shader, bufferSize, length, log) {
    var record = KelvoGl.shader(shader);
    if (!record) return;
    var text = KelvoGl.lost || !record.object ? '' : KelvoGl.gl.getShaderInfoLog(record.object);
    KelvoGl.copyLog(text, bufferSize, length, log);
  },
  kelvo_glGetShaderiv__deps: ['$KelvoGl'],
  kelvo_glGetShaderiv: function(shader, name, out) {
    var record = KelvoGl.shader(shader);
    if (!record) return;
    if (KelvoGl.lost || !record.object) {
      HEAP32[out >> 2] = KelvoGl.lostParameter(record, name);
    } else if (name === 0x8B84) {  // GL_INFO_LOG_LENGTH
      HEAP32[out >> 2] = KelvoGl.infoLogLength(KelvoGl.gl.getShaderInfoLog(record.object));
    } else {
      KelvoGl.writeParameter(KelvoGl.gl.getShaderParameter(record.object, name), out);
    }
  },
  // WebGL's locations are objects: the game gets small numbers, the same for the same name.
  // While the context is lost any name gets one; it finds its uniform once the context is back.
  kelvo_glGetUniformLocation__deps: ['$KelvoGl'],
  kelvo_glGetUniformLocation: function(program, name) {
    var record = KelvoGl.program(program);
    if (!record) return -1;
    var text = KelvoPage.text(name);
    var table = record.locations;
    var object = null;
    if (!KelvoGl.lost && record.object) {
      object = KelvoGl.gl.getUniformLocation(record.object, text);
      if (!object) return -1;
    }
    if (!(text in table.byName)) {
      table.byName[text] = table.objects.length;
      table.objects.push(object);
      table.names.push(text);
    }
    return table.byName[text];
  },
  kelvo_glLinkProgram__deps: ['$KelvoGl'],
  kelvo_glLinkProgram: function(program) {
    var record = KelvoGl.program(program);
    if (!record) return;
    // A link makes every location anew.
    record.locations = {objects: [], names: [], byName: {}};
    record.linked = record.attached.map(function(shader) {
      return {type: shader.type, source: shader.source};
    });
    if (record.object) KelvoGl.gl.linkProgram(record.object);
  },
  kelvo_glShaderSource__deps: ['$KelvoGl'],
  kelvo_glShaderSource: function(shader, count, strings, lengths) {
    var record = KelvoGl.shader(shader);
    if (!record) return;
    var source = '';
    for (var i = 0; i < count; ++i) {
      var pointer = HEAP32[(strings >> 2) + i];
      var length = lengths ? HEAP32[(lengths >> 2) + i] : -1;
      if (length < 0) source += KelvoPage.text(pointer);
      else for (var at = 0; at < length; ++at) source += String.fromCharCode(HEAPU8[pointer + at]);
    }
    record.source = source;
    if (record.object) KelvoGl.gl.shaderSource(record.object, KelvoGl.shaderForWeb(source));
  },
  kelvo_glUniform1fv__deps: ['$KelvoGl'],
  kelvo_glUniform1fv: function(location, count, value) {
    KelvoGl.uniformFloats('uniform1fv', 1, location, count, value);
  },
  kelvo_glUniform2fv__deps: ['$KelvoGl'],
  kelvo_glUniform2fv: function(location, count, value) {
    KelvoGl.uniformFloats('uniform2fv', 2, location, count, value);
  },
  kelvo_glUniform3fv__deps: ['$KelvoGl'],
  kelvo_glUniform3fv: function(location, count, value) {
    KelvoGl.uniformFloats('uniform3fv', 3, location, count, value);
  },
  kelvo_glUniform4fv__deps: ['$KelvoGl'],
  kelvo_glUniform4fv: function(location, count, value) {
    KelvoGl.uniformFloats('uniform4fv', 4, location, count, value);
  },
  kelvo_glUniformMatrix4fv__deps: ['$KelvoGl'],
  kelvo_glUniformMatrix4fv: function(location, count, transpose, value) {
    if (!KelvoGl.gl || location === -1) return;
    KelvoGl.gl.uniformMatrix4fv(KelvoGl.uniform(location), !!transpose,
                                KelvoGl.floats(value, 16 * count));
  },
  kelvo_glUseProgram__deps: ['$KelvoGl'],
  kelvo_glUseProgram: function(program) {
    if (!KelvoGl.gl) return;
    var record = program === 0 ? null : KelvoGl.program(program);
    if (program !== 0 && !record) return;
    KelvoGl.state.program = program;
    KelvoGl.gl.useProgram(record ? record.object : null);
  },
  kelvo_glVertexAttribPointer__deps: ['$KelvoGl'],
  kelvo_glVertexAttribPointer: function(index, size, type, normalized, stride, offset) {
    if (!KelvoGl.gl) return;
    var attribute = KelvoGl.attribute(index);
    attribute.buffer = KelvoGl.record(KelvoGl.buffers, KelvoGl.state.arrayBuffer);
    attribute.size = size;
    attribute.type = type;
    attribute.normalized = !!normalized;
    attribute.stride = stride;
    attribute.offset = offset;
    KelvoGl.gl.vertexAttribPointer(index, size, type, !!normalized, stride, offset);
  },
};

mergeInto(LibraryManager.library, LibraryKelvoGl);
