// The document editor page: Markdown in, a rich-text surface, Markdown out, spoken over the
// host's message protocol (version 1). Text from documents is only ever placed as text nodes:
// raw HTML in Markdown stays visible text, and prototype pages only appear in a sandboxed frame.
(function () {
  'use strict';

  var editor = document.getElementById('editor');
  var titleInput = document.getElementById('title');
  var toolbar = document.getElementById('toolbar');
  var picker = document.getElementById('picker');

  var hostKey = null;
  var counter = 0;
  var pending = {};
  var config = { mode: 'document', editable: true, autoHeight: false, features: {} };
  var pipelines = [];
  var comments = [];
  var changeTimer = null;
  var lastSent = null;
  var lastHeight = -1;
  // A long text is built a part at a time after its first screenful: { source, lines, at, timer }.
  // Until the last part is in, the text is not editable and the page answers with `source`.
  var loading = null;
  // Later parts stay small, so a part with its Markdown takes a few milliseconds and a message
  // from the host waits no longer than that.
  var kFirstPartChars = 6000;
  var kLaterPartChars = 8000;
  // The text as the host gave it and as this page writes it back untouched ({ source, echo }):
  // writing Markdown back may tidy it ("# X\n" comes back "# X"), and a tidied text nobody
  // edited must never read as an edit, or merely opening a page would save it.
  var given = { source: '', echo: '' };

  // ---------------------------------------------------------------- protocol

  function post(message) {
    if (!hostKey || !window.tolvikEditorHost) return;
    window.tolvikEditorHost.postMessage(JSON.stringify({ key: hostKey, message: JSON.stringify(message) }));
  }
  function notify(type, payload) { post({ v: 1, type: type, payload: payload || {} }); }
  function request(type, payload) {
    var id = 'page-' + (++counter);
    return new Promise(function (resolve, reject) {
      pending[id] = { resolve: resolve, reject: reject };
      setTimeout(function () {
        if (pending[id]) { delete pending[id]; reject(new Error(type + ' timed out')); }
      }, 10000);
      post({ v: 1, id: id, type: type, payload: payload || {} });
    });
  }
  function respond(id, ok, value) {
    post({ v: 1, id: id, type: 'response', payload: ok ? { ok: true, result: value === undefined ? null : value }
                                                       : { ok: false, error: String(value) } });
  }

  function receive(text) {
    var message;
    try { message = JSON.parse(text); } catch (e) { return; }
    if (!message || typeof message !== 'object' || message.v !== 1 || typeof message.type !== 'string') return;
    var payload = message.payload && typeof message.payload === 'object' ? message.payload : {};
    if (message.type === 'response') {
      var waiter = pending[message.id];
      if (!waiter) return;
      delete pending[message.id];
      if (payload.ok === true) waiter.resolve(payload.result);
      else waiter.reject(new Error(typeof payload.error === 'string' ? payload.error : 'request failed'));
      return;
    }
    try {
      var result = handle(message.type, payload);
      if (typeof message.id === 'string') respond(message.id, true, result);
    } catch (e) {
      if (typeof message.id === 'string') respond(message.id, false, e && e.message ? e.message : e);
      else notify('error', { message: String(e && e.message ? e.message : e) });
    }
  }

  function handle(type, payload) {
    switch (type) {
    case 'init': init(payload); return null;
    // The answer carries the text; a change still pending goes out at its own time, so the
    // round trip carries the document once.
    case 'flush': return { markdown: wholeMarkdown() };
    case 'setTheme': applyTheme(payload); return null;
    case 'setEditable': setEditable(payload.editable === true); return null;
    case 'setTitle': if (typeof payload.title === 'string') titleInput.value = payload.title; return null;
    case 'setContent':
      if (typeof payload.markdown === 'string') setMarkdown(payload.markdown);
      return null;
    case 'focus': finishLoading(); focusEnd(); return null;
    case 'focusTitle': focusTitle(); return null;
    case 'insertNodes': finishLoading(); insertNodes(Array.isArray(payload.content) ? payload.content : []); return null;
    case 'setComments': comments = Array.isArray(payload.threads) ? payload.threads : []; paintComments(); return null;
    case 'setPipelines': pipelines = Array.isArray(payload.pipelines) ? payload.pipelines : []; paintPipelines(); return null;
    default: throw new Error('unknown message type ' + type);
    }
  }

  window.tolvikEditor = Object.freeze({ receive: receive });

  function start() {
    if (typeof window.tolvikEditorHostKey === 'string') hostKey = window.tolvikEditorHostKey;
    if (hostKey) notify('ready');
  }
  window.addEventListener('tolvikEditorHostKey', start);

  // ---------------------------------------------------------------- configuration

  function init(p) {
    config = {
      mode: p.mode === 'task' ? 'task' : 'document',
      entityId: String(p.entityId || ''),
      editable: p.editable === true,
      autoHeight: p.autoHeight === true,
      features: p.features && typeof p.features === 'object' ? p.features : {},
      prototypeDocumentId: typeof p.prototypeDocumentId === 'string' ? p.prototypeDocumentId : null
    };
    document.body.classList.toggle('auto-height', config.autoHeight);
    document.body.classList.toggle('compact', p.compact === true);
    editor.setAttribute('data-placeholder', typeof p.placeholder === 'string' ? p.placeholder : '');
    buildToolbar(p.toolbar === true);
    titleInput.hidden = typeof p.title !== 'string';
    if (typeof p.title === 'string') titleInput.value = p.title;
    // A page not named yet reads as the header names it.
    titleInput.placeholder = 'Untitled';
    if (p.theme) applyTheme(p.theme);
    setMarkdown(typeof p.markdown === 'string' ? p.markdown : '');
    setEditable(config.editable);
    // Return makes paragraphs, as the Markdown reads them back.
    document.execCommand('defaultParagraphSeparator', false, 'p');
    paintPrototype();
    reportHeight();
    // Lay the new text out before answering: the first edit after the handshake then does not
    // wait behind the whole document's first layout, and the cover stays until it is done.
    void document.documentElement.scrollHeight;
  }

  function applyTheme(theme) {
    document.documentElement.classList.toggle('dark', theme.brightness === 'dark');
    var scale = typeof theme.fontScale === 'number' && theme.fontScale > 0 ? theme.fontScale : 1;
    document.documentElement.style.setProperty('--scale', String(scale));
    document.documentElement.setAttribute('data-pack', String(theme.themePackId || ''));
    reportHeight();
  }

  function setEditable(on) {
    config.editable = on;
    editor.contentEditable = on && !loading ? 'true' : 'false';
    titleInput.readOnly = !on;
    toolbar.classList.toggle('off', !on);
  }

  var tools = [
    ['B', 'Bold', function () { document.execCommand('bold'); }],
    ['I', 'Italic', function () { document.execCommand('italic'); }],
    ['H1', 'Heading', function () { document.execCommand('formatBlock', false, 'h1'); }],
    ['H2', 'Subheading', function () { document.execCommand('formatBlock', false, 'h2'); }],
    ['•', 'List', function () { document.execCommand('insertUnorderedList'); }],
    ['1.', 'Numbered list', function () { document.execCommand('insertOrderedList'); }],
    ['❝', 'Quote', function () { document.execCommand('formatBlock', false, 'blockquote'); }],
    ['</>', 'Code block', function () { document.execCommand('formatBlock', false, 'pre'); }],
    ['Link', 'Link', function () { makeLink(); }]
  ];
  function buildToolbar(shown) {
    toolbar.hidden = !shown;
    if (!shown || toolbar.childNodes.length) return;
    tools.forEach(function (tool) {
      var b = document.createElement('button');
      b.type = 'button'; b.textContent = tool[0]; b.title = tool[1];
      b.addEventListener('mousedown', function (e) { e.preventDefault(); if (config.editable) { tool[2](); scheduleChange(); } });
      toolbar.appendChild(b);
    });
  }

  // ---------------------------------------------------------------- Markdown in

  var mentionPattern = /^@\[(user|task|doc|document|agent|subtask|paragraph|para|group|everyone|here|tracker):((?:[^:\]\\]|\\.)+):((?:[^\]\\]|\\.)+)\]/;
  function unescapeField(s) { return s.replace(/\\(.)/g, '$1'); }
  function escapeField(s) { return s.replace(/\\/g, '\\\\').replace(/:/g, '\\:').replace(/\]/g, '\\]'); }
  function safeAddress(url) { return /^https?:\/\//i.test(url); }
  function inAppAddress(url) { return /^(task|doc|document):/i.test(url); }

  function el(tag, cls) { var e = document.createElement(tag); if (cls) e.className = cls; return e; }

  function mentionNode(kind, id, label) {
    var span = el('span', 'mention');
    span.contentEditable = 'false';
    span.setAttribute('data-kind', kind); span.setAttribute('data-id', id); span.setAttribute('data-label', label);
    span.textContent = '@' + label;
    return span;
  }

  // Inline Markdown to nodes appended to `parent`.
  function inline(text, parent) {
    var buf = '';
    function flush() { if (buf) { parent.appendChild(document.createTextNode(buf)); buf = ''; } }
    var i = 0, m;
    while (i < text.length) {
      var rest = text.slice(i), c = text[i];
      if (c === '\\' && i + 1 < text.length && /[\\`*_\[\]#+\-.!~>@()|]/.test(text[i + 1])) { buf += text[i + 1]; i += 2; continue; }
      if (c === '@' && (m = mentionPattern.exec(rest))) {
        flush(); parent.appendChild(mentionNode(m[1], unescapeField(m[2]), unescapeField(m[3]))); i += m[0].length; continue;
      }
      if (c === '`' && (m = /^`([^`]+)`/.exec(rest))) { flush(); var code = el('code'); code.textContent = m[1]; parent.appendChild(code); i += m[0].length; continue; }
      if (c === '!' && (m = /^!\[((?:[^\]\\]|\\.)*)\]\(([^)\s]+)\)/.exec(rest)) && safeAddress(m[2])) {
        flush(); var img = el('img'); img.src = m[2]; img.alt = unescapeField(m[1]); parent.appendChild(img); i += m[0].length; continue;
      }
      if (c === '[' && (m = /^\[((?:[^\]\\]|\\.)+)\]\(([^)\s]+)\)/.exec(rest)) && (safeAddress(m[2]) || inAppAddress(m[2]) || /^mailto:/i.test(m[2]))) {
        flush(); var a = el('a'); a.setAttribute('href', m[2]); inline(m[1], a); parent.appendChild(a); i += m[0].length; continue;
      }
      if ((c === '*' || c === '_') && (m = (c === '*' ? /^\*\*(?=\S)([\s\S]*?\S)\*\*/ : /^__(?=\S)([\s\S]*?\S)__/).exec(rest))) {
        flush(); var b = el('strong'); inline(m[1], b); parent.appendChild(b); i += m[0].length; continue;
      }
      if (c === '~' && (m = /^~~(?=\S)([\s\S]*?\S)~~/.exec(rest))) { flush(); var s = el('s'); inline(m[1], s); parent.appendChild(s); i += m[0].length; continue; }
      if ((c === '*' || c === '_') && (m = (c === '*' ? /^\*(?=\S)((?:\\.|[^*\\])*?\S)\*/ : /^_(?=\S)((?:\\.|[^_\\])*?\S)_/).exec(rest))) {
        flush(); var em = el('em'); inline(m[1], em); parent.appendChild(em); i += m[0].length; continue;
      }
      buf += c; i += 1;
    }
    flush();
  }

  var listItem = /^(\s*)([-*+]|\d+[.)])\s+(.*)$/;

  function blocks(lines) {
    var out = document.createDocumentFragment();
    var i = 0;
    while (i < lines.length) {
      var line = lines[i], m;
      if (/^\s*$/.test(line)) { i++; continue; }
      if ((m = /^```\s*([\w-]*)\s*$/.exec(line))) {
        var body = []; i++;
        while (i < lines.length && !/^```\s*$/.test(lines[i])) body.push(lines[i++]);
        i++;
        out.appendChild(fenced(m[1], body.join('\n')));
        continue;
      }
      if ((m = /^(#{1,6})\s+(.*)$/.exec(line))) { var h = el('h' + m[1].length); inline(m[2].replace(/\s+#+\s*$/, ''), h); out.appendChild(h); i++; continue; }
      if (/^(?:-{3,}|\*{3,}|_{3,})\s*$/.test(line)) { out.appendChild(el('hr')); i++; continue; }
      if (/^>\s?/.test(line)) {
        var quoted = [];
        while (i < lines.length && /^>\s?/.test(lines[i])) quoted.push(lines[i++].replace(/^>\s?/, ''));
        var q = el('blockquote'); q.appendChild(blocks(quoted)); out.appendChild(q); continue;
      }
      if ((m = /^!\[((?:[^\]\\]|\\.)*)\]\(([^)\s]+)\)\s*$/.exec(line)) && safeAddress(m[2])) {
        out.appendChild(imageBlock(m[2], unescapeField(m[1]))); i++; continue;
      }
      if (listItem.test(line)) { var end = { i: i }; out.appendChild(list(lines, end, indentOf(line))); i = end.i; continue; }
      var para = [line]; i++;
      while (i < lines.length && !/^\s*$/.test(lines[i]) && !/^(#{1,6}\s|```|>|\s*([-*+]|\d+[.)])\s)/.test(lines[i])) para.push(lines[i++]);
      var p = el('p');
      para.forEach(function (text, n) { if (n) p.appendChild(el('br')); inline(text, p); });
      out.appendChild(p);
    }
    return out;
  }

  function indentOf(line) { return /^\s*/.exec(line)[0].length; }

  function list(lines, at, indent) {
    var first = listItem.exec(lines[at.i]);
    var ordered = /\d/.test(first[2]);
    var node = el(ordered ? 'ol' : 'ul');
    if (ordered && parseInt(first[2], 10) !== 1) node.setAttribute('start', String(parseInt(first[2], 10)));
    var li = null;
    while (at.i < lines.length) {
      var line = lines[at.i], m = listItem.exec(line);
      if (/^\s*$/.test(line)) break;
      var ind = indentOf(line);
      if (m && ind === indent && /\d/.test(m[2]) === ordered) {
        li = el('li'); inline(m[3], li); node.appendChild(li); at.i++; continue;
      }
      if (m && ind > indent && li) { li.appendChild(list(lines, at, ind)); continue; }
      if (!m && ind > indent && li) { li.appendChild(el('br')); inline(line.trim(), li); at.i++; continue; }
      break;
    }
    return node;
  }

  function imageBlock(src, alt) {
    var fig = el('figure'); fig.contentEditable = 'false';
    var img = el('img'); img.src = src; img.alt = alt || '';
    fig.appendChild(img);
    return fig;
  }

  function chartBlock(data) {
    var box = el('div', 'chart'); box.contentEditable = 'false';
    box.setAttribute('data-chart', JSON.stringify(data));
    var t = el('strong'); t.textContent = (data && typeof data.title === 'string' && data.title) || 'Chart';
    box.appendChild(t);
    var kind = data && typeof data.type === 'string' ? ' · ' + data.type : '';
    box.appendChild(document.createTextNode(kind));
    return box;
  }

  function pipelineBlock(key) {
    var box = el('div', 'pipeline'); box.contentEditable = 'false';
    box.setAttribute('data-key', key);
    paintPipeline(box);
    return box;
  }

  function fenced(info, text) {
    if (info === 'chart') {
      try { return chartBlock(JSON.parse(text)); } catch (e) { /* shown as code below */ }
    }
    if (info === 'pipeline' && text.trim() && text.indexOf('\n') < 0) return pipelineBlock(text.trim());
    var pre = el('pre'); if (info) pre.setAttribute('data-lang', info);
    pre.textContent = text;
    return pre;
  }

  // Where a part that starts at `from` may end once it holds `budget` characters: after a blank
  // line outside fenced code, where every block has ended, so the parts read as the whole would.
  function partEnd(lines, from, budget) {
    var chars = 0, fenced = false;
    for (var i = from; i < lines.length; ++i) {
      if (/^```/.test(lines[i])) fenced = !fenced;
      chars += lines[i].length + 1;
      if (!fenced && chars >= budget && /^\s*$/.test(lines[i])) return i + 1;
    }
    return lines.length;
  }

  function setMarkdown(markdown) {
    stopLoading();
    editor.textContent = '';
    var lines = markdown.replace(/\r\n?/g, '\n').split('\n');
    var end = partEnd(lines, 0, kFirstPartChars);
    editor.appendChild(blocks(lines.slice(0, end)));
    if (end < lines.length) {
      loading = { source: markdown, lines: lines, at: end, timer: null };
      editor.contentEditable = 'false';
      loading.timer = setTimeout(loadNextPart, 0);
    }
    paintComments();
    markEmpty();
    given = { source: markdown, echo: loading ? null : toMarkdown() };
    lastSent = given.echo;
  }

  function loadNextPart() {
    if (!loading) return;
    loading.timer = null;
    var end = partEnd(loading.lines, loading.at, kLaterPartChars);
    var part = blocks(loading.lines.slice(loading.at, end));
    var added = Array.prototype.slice.call(part.childNodes);
    editor.appendChild(part);
    // Each part's Markdown is written as it comes in: the last part then joins what is kept
    // instead of writing the whole text at once.
    forget(watcher.takeRecords());
    added.forEach(function (node) {
      if (node.nodeType !== 1 || blockCache.has(node)) return;
      var out = blockOut(node);
      if (out !== null) blockCache.set(node, out);
    });
    loading.at = end;
    if (end < loading.lines.length) { loading.timer = setTimeout(loadNextPart, 0); return; }
    doneLoading();
  }

  // The rest at once, for a step that needs the whole text in place.
  function finishLoading() {
    if (!loading) return;
    if (loading.timer) clearTimeout(loading.timer);
    editor.appendChild(blocks(loading.lines.slice(loading.at)));
    doneLoading();
  }

  function doneLoading() {
    loading = null;
    paintComments();
    markEmpty();
    given.echo = toMarkdown();
    lastSent = given.echo;
    setEditable(config.editable);
    reportHeight();
  }

  function stopLoading() {
    if (loading && loading.timer) clearTimeout(loading.timer);
    loading = null;
  }

  // The document's Markdown: while a text is still being built, the text as it came (nothing can
  // have changed it), never the part built so far.
  function wholeMarkdown() { return loading ? loading.source : outward(toMarkdown()); }

  // What goes to the host: the text as it came while the page still writes back just that.
  function outward(markdown) { return given.echo !== null && markdown === given.echo ? given.source : markdown; }

  // ---------------------------------------------------------------- Markdown out

  function escapeText(s) { return s.replace(/([\\`*_\[\]~])/g, '\\$1').replace(/\u00a0/g, ' '); }
  function escapeStart(s) { return s.replace(/^(\s*)([#>+\-]|\d+[.)])(?=\s|$)/, '$1\\$2'); }

  function inlineOut(node) {
    var out = '';
    node.childNodes.forEach(function (child) {
      if (child.nodeType === 3) { out += escapeText(child.nodeValue); return; }
      if (child.nodeType !== 1) return;
      var tag = child.tagName.toLowerCase();
      if (child.classList.contains('mention')) {
        out += '@[' + child.getAttribute('data-kind') + ':' + escapeField(child.getAttribute('data-id') || '') + ':'
          + escapeField(child.getAttribute('data-label') || '') + ']';
        return;
      }
      if (tag === 'ul' || tag === 'ol') return;
      if (tag === 'br') { out += '\n'; return; }
      if (tag === 'img') { var src = child.getAttribute('src') || ''; if (safeAddress(src)) out += '![' + escapeText(child.alt || '') + '](' + src + ')'; return; }
      var inner = inlineOut(child);
      if (!inner) return;
      if (tag === 'strong' || tag === 'b') out += '**' + inner + '**';
      else if (tag === 'em' || tag === 'i') out += '*' + inner + '*';
      else if (tag === 's' || tag === 'strike' || tag === 'del') out += '~~' + inner + '~~';
      else if (tag === 'code') out += '`' + child.textContent + '`';
      else if (tag === 'a') { var href = child.getAttribute('href') || ''; out += href ? '[' + inner + '](' + href + ')' : inner; }
      else out += inner;
    });
    return out;
  }

  function listOut(node, indent) {
    var lines = [];
    var ordered = node.tagName.toLowerCase() === 'ol';
    var n = parseInt(node.getAttribute('start') || '1', 10) || 1;
    node.childNodes.forEach(function (li) {
      if (li.nodeType !== 1) return;
      var tag = li.tagName.toLowerCase();
      if (tag === 'ul' || tag === 'ol') { lines = lines.concat(listOut(li, indent + (ordered ? '   ' : '  '))); return; }
      var marker = ordered ? (n++) + '. ' : '- ';
      var text = inlineOut(li).replace(/\n+$/, '').split('\n');
      lines.push(indent + marker + escapeStart(text[0]).replace(/^\s+/, ''));
      for (var k = 1; k < text.length; ++k) lines.push(indent + ' '.repeat(marker.length) + text[k]);
      li.childNodes.forEach(function (child) {
        if (child.nodeType === 1 && /^(ul|ol)$/i.test(child.tagName)) lines = lines.concat(listOut(child, indent + ' '.repeat(marker.length)));
      });
    });
    return lines;
  }

  // Markdown of one block element, or null for an inline one (those run together as a paragraph).
  function blockOut(node) {
    var tag = node.tagName.toLowerCase();
    if (node.classList.contains('mention')) return null;
    if (/^(a|strong|b|em|i|s|del|strike|code|br|img)$/.test(tag)) return null;
    if (tag === 'span' && !node.querySelector('p,div,ul,ol,h1,h2,h3,pre')) return null;
    var m = /^h([1-6])$/.exec(tag);
    if (m) { var h = inlineOut(node).replace(/\n/g, ' ').trim(); return h ? '#'.repeat(+m[1]) + ' ' + h : ''; }
    if (tag === 'ul' || tag === 'ol') return listOut(node, '').join('\n');
    if (tag === 'pre') return '```' + (node.getAttribute('data-lang') || '') + '\n' + node.textContent.replace(/\n$/, '') + '\n```';
    if (tag === 'hr') return '---';
    if (tag === 'blockquote') { var q = blocksOut(node); return q ? q.split('\n').map(function (x) { return x ? '> ' + x : '>'; }).join('\n') : ''; }
    if (tag === 'figure') { var img = node.querySelector('img'); return img && safeAddress(img.getAttribute('src') || '') ? '![' + escapeText(img.alt || '') + '](' + img.getAttribute('src') + ')' : ''; }
    if (node.classList.contains('chart')) return '```chart\n' + (node.getAttribute('data-chart') || '{}') + '\n```';
    if (node.classList.contains('pipeline')) return '```pipeline\n' + node.getAttribute('data-key') + '\n```';
    if (node.classList.contains('prototype')) return '';
    if (node.querySelector('p,div,ul,ol,h1,h2,h3,h4,h5,h6,pre,blockquote,figure')) return blocksOut(node);
    var t = inlineOut(node).replace(/^\n+|\n+$/g, '');
    return t.trim() ? paragraphText(t) : '';
  }

  // `cache` (top level only) keeps each untouched block's Markdown between calls.
  function blocksOut(container, cache) {
    var parts = [];
    var loose = '';
    function flushLoose() { var t = loose.replace(/^\n+|\n+$/g, ''); if (t.trim()) parts.push(paragraphText(t)); loose = ''; }
    var children = container.childNodes;
    for (var i = 0; i < children.length; ++i) {
      var node = children[i];
      if (node.nodeType === 3) { loose += escapeText(node.nodeValue); continue; }
      if (node.nodeType !== 1) continue;
      var out = cache ? cache.get(node) : undefined;
      if (out === undefined) {
        out = blockOut(node);
        if (cache && out !== null) cache.set(node, out);
      }
      if (out === null) {
        var holder = document.createElement('span'); holder.appendChild(node.cloneNode(true)); loose += inlineOut(holder);
        continue;
      }
      flushLoose();
      if (out) parts.push(out);
    }
    flushLoose();
    return parts.join('\n\n');
  }

  // A change anywhere inside a top-level block forgets that block's Markdown.
  var blockCache = new WeakMap();
  function forget(records) {
    records.forEach(function (r) {
      var n = r.target;
      while (n && n.parentNode && n.parentNode !== editor) n = n.parentNode;
      if (n && n !== editor) blockCache.delete(n);
    });
  }
  var watcher = new MutationObserver(forget);
  watcher.observe(editor, { subtree: true, childList: true, characterData: true, attributes: true });

  function paragraphText(t) { return t.split('\n').map(escapeStart).join('\n'); }

  function toMarkdown() { forget(watcher.takeRecords()); return blocksOut(editor, blockCache); }

  // ---------------------------------------------------------------- changes

  function markEmpty() { editor.classList.toggle('empty', !editor.textContent && !editor.querySelector('img,.chart,.pipeline,hr')); }

  function flushChange() {
    if (changeTimer) { clearTimeout(changeTimer); changeTimer = null; }
    if (loading) return loading.source;
    var markdown = toMarkdown();
    if (markdown !== lastSent) { lastSent = markdown; notify('change', { markdown: outward(markdown) }); }
    return markdown;
  }
  function scheduleChange() {
    markEmpty();
    if (changeTimer) clearTimeout(changeTimer);
    changeTimer = setTimeout(flushChange, 150);
    reportHeight();
  }

  function reportHeight() {
    if (!config.autoHeight) return;
    var height = Math.ceil(document.documentElement.scrollHeight);
    if (height !== lastHeight) { lastHeight = height; notify('contentHeight', { height: height }); }
  }
  if (window.ResizeObserver) new ResizeObserver(reportHeight).observe(document.body);

  editor.addEventListener('input', function (e) {
    if (e.inputType === 'insertText' && e.data === ')') typedLink();
    scheduleChange();
    updatePicker();
  });
  editor.addEventListener('blur', flushChange);
  titleInput.addEventListener('input', function () { notify('titleChange', { title: titleInput.value }); });

  editor.addEventListener('keydown', function (e) {
    if (pickerKey(e)) return;
    var mod = e.ctrlKey || e.metaKey;
    if (mod && e.key === 's') { e.preventDefault(); flushChange(); notify('saveNow'); return; }
    if (mod && e.key === 'k') { e.preventDefault(); makeLink(); return; }
    if (mod && e.altKey && e.key === 'm') { e.preventDefault(); startComment(); return; }
    if (e.key === 'Tab') { e.preventDefault(); document.execCommand(e.shiftKey ? 'outdent' : 'indent'); scheduleChange(); return; }
    if (e.key === 'Enter' && !e.shiftKey && !mod && leaveQuote(e)) return;
    if (e.key === ' ') shortcut(e);
  });

  // The top-level block holding a node, wrapping text typed straight into the editor (its first
  // line, before any paragraph exists) in a paragraph of its own.
  function topBlockOf(node) {
    if (!node) return null;
    if (node.parentNode === editor && node.nodeType === 3) {
      var p = el('p');
      editor.insertBefore(p, node);
      while (p.nextSibling && (p.nextSibling.nodeType === 3 || /^(A|B|STRONG|I|EM|CODE|SPAN|BR)$/.test(p.nextSibling.nodeName))) {
        var moved = p.nextSibling;
        p.appendChild(moved);
        if (moved.nodeName === 'BR') break;
      }
      return p;
    }
    while (node && node.parentNode !== editor) node = node.parentNode;
    return node;
  }

  // Return on an empty line of a quote leaves it: the empty line goes, a paragraph follows.
  function leaveQuote(e) {
    var sel = window.getSelection();
    if (!sel.rangeCount || !sel.isCollapsed) return false;
    var quote = topBlockOf(sel.anchorNode);
    if (!quote || quote.nodeType !== 1 || quote.tagName !== 'BLOCKQUOTE') return false;
    // The first Return made an empty quote of its own (the engine splits the quote there).
    if (!quote.textContent.replace(/[\u200b\s]/g, '') && !quote.querySelector('img,.mention')) {
      e.preventDefault();
      var plain = el('p');
      plain.appendChild(el('br'));
      editor.replaceChild(plain, quote);
      var into = document.createRange();
      into.setStart(plain, 0);
      into.collapse(true);
      sel.removeAllRanges();
      sel.addRange(into);
      scheduleChange();
      return true;
    }
    var line = sel.anchorNode;
    while (line && line.parentNode !== quote) line = line.parentNode;
    var empty;
    if (line && line.nodeType === 1 && /^(P|DIV)$/.test(line.tagName)) {
      empty = !line.textContent.replace(/[\u200b\s]/g, '') && !line.querySelector('img,.mention');
    } else {
      // Lines written as text and line breaks: the caret on a last line with nothing on it.
      var at = sel.anchorNode === quote ? quote.childNodes[sel.anchorOffset - 1] : line;
      empty = !!at && at.nodeName === 'BR' && (!at.nextSibling || (at.nextSibling.nodeName === 'BR' && !at.nextSibling.nextSibling))
        && (!at.previousSibling || at.previousSibling.nodeName === 'BR');
      line = empty ? at : null;
    }
    if (!empty || !line) return false;
    e.preventDefault();
    if (line.nodeName === 'BR' && line.previousSibling && line.previousSibling.nodeName === 'BR') quote.removeChild(line.previousSibling);
    quote.removeChild(line);
    if (!quote.textContent && !quote.querySelector('img,.mention')) quote.appendChild(el('br'));
    var after = el('p');
    after.appendChild(el('br'));
    editor.insertBefore(after, quote.nextSibling);
    var r = document.createRange();
    r.setStart(after, 0);
    r.collapse(true);
    sel.removeAllRanges();
    sel.addRange(r);
    scheduleChange();
    return true;
  }

  // "[text](https://…)" typed in a line becomes a link once its ")" is typed.
  function typedLink() {
    var sel = window.getSelection();
    if (!sel.rangeCount || !sel.isCollapsed) return;
    var node = sel.anchorNode;
    if (!node || node.nodeType !== 3 || (node.parentNode && node.parentNode.closest && node.parentNode.closest('a,pre,code'))) return;
    var before = node.nodeValue.slice(0, sel.anchorOffset);
    var m = /\[([^\[\]]+)\]\(([^()\s]+)\)$/.exec(before);
    if (!m || !(safeAddress(m[2]) || inAppAddress(m[2]) || /^mailto:/i.test(m[2]))) return;
    var start = before.length - m[0].length;
    var rest = node.splitText(sel.anchorOffset);
    var linked = node.splitText(start);
    var a = el('a');
    a.setAttribute('href', m[2]);
    a.appendChild(document.createTextNode(m[1]));
    linked.parentNode.replaceChild(a, linked);
    // The caret after the link, outside it, so what follows is plain text.
    if (!rest.nodeValue) rest.nodeValue = '';
    var r = document.createRange();
    r.setStart(rest, 0);
    r.collapse(true);
    sel.removeAllRanges();
    sel.addRange(r);
  }

  // "# ", "- ", "1. " and "> " typed at the start of a paragraph turn it into that block. The block
  // is replaced in place rather than through an editing command: a command run on the emptied
  // paragraph lands on the block before it (a fast typist's next keys merge into that one).
  function shortcut(e) {
    var sel = window.getSelection();
    if (!sel.rangeCount || !sel.isCollapsed) return;
    var node = sel.anchorNode;
    if (!node || node.nodeType !== 3) return;
    if (node.parentNode === editor) {
      var offset = sel.anchorOffset;
      topBlockOf(node);
      var back = document.createRange();
      back.setStart(node, offset);
      back.collapse(true);
      sel.removeAllRanges();
      sel.addRange(back);
    }
    var block = node.parentNode;
    if (!block || block.parentNode !== editor || !/^(P|DIV)$/.test(block.tagName) || block.firstChild !== node) return;
    var before = node.nodeValue.slice(0, sel.anchorOffset);
    var tag = null, list = null;
    if (before === '```') tag = 'pre';
    else if (/^#{1,3}$/.test(before)) tag = 'h' + before.length;
    else if (/^[-*]$/.test(before)) { tag = 'li'; list = 'ul'; }
    else if (/^1[.)]$/.test(before)) { tag = 'li'; list = 'ol'; }
    else if (before === '>') tag = 'blockquote';
    if (!tag) return;
    e.preventDefault();
    node.nodeValue = node.nodeValue.slice(sel.anchorOffset);
    var made = el(tag);
    while (block.firstChild) {
      var child = block.firstChild;
      if (child.nodeType === 3 && !child.nodeValue) { block.removeChild(child); continue; }
      made.appendChild(child);
    }
    if (!made.textContent && !made.querySelector('img,.mention')) { made.textContent = ''; made.appendChild(el('br')); }
    var placed = made;
    if (list) {
      var previous = block.previousSibling;
      if (previous && previous.nodeType === 1 && previous.tagName.toLowerCase() === list) {
        previous.appendChild(made);
        editor.removeChild(block);
        placed = null;
      } else {
        placed = el(list); placed.appendChild(made);
      }
    }
    if (placed) editor.replaceChild(placed, block);
    var r = document.createRange();
    if (made.firstChild && made.firstChild.nodeType === 3) r.setStart(made.firstChild, 0); else r.setStart(made, 0);
    r.collapse(true); sel.removeAllRanges(); sel.addRange(r);
    scheduleChange();
  }

  editor.addEventListener('paste', function (e) {
    var data = e.clipboardData;
    if (!data) return;
    var file = null;
    for (var k = 0; k < data.items.length; ++k) if (data.items[k].type.indexOf('image/') === 0) file = data.items[k].getAsFile();
    e.preventDefault();
    if (file) { upload(file); return; }
    var text = data.getData('text/plain');
    if (text) { document.execCommand('insertText', false, text); }
  });
  editor.addEventListener('drop', function (e) {
    var files = e.dataTransfer ? e.dataTransfer.files : null;
    if (files && files.length && files[0].type.indexOf('image/') === 0) { e.preventDefault(); upload(files[0]); }
  });

  function upload(file) {
    if (!config.features.upload) { notify('toast', { message: 'Uploads are off here', level: 'error' }); return; }
    var reader = new FileReader();
    reader.onload = function () {
      var base64 = String(reader.result).replace(/^data:[^,]*,/, '');
      request('uploadImage', { name: file.name || 'image', mime: file.type || '', bytesBase64: base64 }).then(function (r) {
        if (r && safeAddress(String(r.url || ''))) { insertNodes([{ type: 'image', attrs: { src: r.url, alt: '' } }, { type: 'paragraph' }]); }
      }, function (err) { notify('toast', { message: err.message, level: 'error' }); });
    };
    reader.readAsDataURL(file);
  }

  function makeLink() {
    if (!config.editable) return;
    var url = window.prompt('Link address', 'https://');
    if (!url) return;
    url = url.trim();
    if (!safeAddress(url) && !inAppAddress(url) && !/^mailto:/i.test(url)) return;
    var sel = window.getSelection();
    if (sel.isCollapsed) document.execCommand('insertText', false, url);
    else document.execCommand('createLink', false, url);
    scheduleChange();
  }

  // Links and chips never navigate the page: in-app references go to the app, the rest to the browser.
  editor.addEventListener('click', function (e) {
    var chip = e.target.closest ? e.target.closest('.mention') : null;
    if (chip) {
      var kind = chip.getAttribute('data-kind');
      if (kind === 'task' || kind === 'subtask') notify('navigate', { kind: 'task', id: chip.getAttribute('data-id'), rest: '' });
      else if (kind === 'doc' || kind === 'document') notify('navigate', { kind: 'document', id: chip.getAttribute('data-id'), rest: '' });
      return;
    }
    var mark = e.target.closest ? e.target.closest('.comment') : null;
    if (mark && mark.getAttribute('data-thread')) notify('commentClicked', { threadId: mark.getAttribute('data-thread') });
    var a = e.target.closest ? e.target.closest('a') : null;
    if (!a) return;
    e.preventDefault();
    if (config.editable && !(e.ctrlKey || e.metaKey)) return;
    openAddress(a.getAttribute('href') || '');
  });
  function openAddress(href) {
    var m = /^(task|doc|document):([^#?\/]+)(.*)$/i.exec(href);
    if (m) { notify('navigate', { kind: m[1].toLowerCase() === 'task' ? 'task' : 'document', id: decodeURIComponent(m[2]), rest: m[3] }); return; }
    if (safeAddress(href) || /^mailto:/i.test(href)) notify('openUrl', { url: href });
  }

  function focusEnd() {
    editor.focus();
    var r = document.createRange(); r.selectNodeContents(editor); r.collapse(false);
    var sel = window.getSelection(); sel.removeAllRanges(); sel.addRange(r);
  }
  function focusTitle() {
    if (titleInput.hidden) { focusEnd(); return; }
    titleInput.focus();
    var end = titleInput.value.length;
    titleInput.setSelectionRange(end, end);
  }
  // The caret at the start of the text, in a paragraph of its own: typing after the title never
  // lands outside a block.
  function focusStart() {
    if (!config.editable) return;
    editor.focus();
    var first = editor.firstChild;
    if (!first || first.nodeType !== 1) {
      var p = el('p'); p.appendChild(el('br'));
      editor.insertBefore(p, first);
      first = p;
    }
    var r = document.createRange(); r.setStart(first, 0); r.collapse(true);
    var sel = window.getSelection(); sel.removeAllRanges(); sel.addRange(r);
    markEmpty();
  }

  // Return (or Down at its end) in the title goes on into the text.
  titleInput.addEventListener('keydown', function (e) {
    if (e.isComposing) return;
    var atEnd = titleInput.selectionStart === titleInput.value.length;
    if (e.key === 'Enter' || (e.key === 'ArrowDown' && atEnd)) { e.preventDefault(); focusStart(); }
  });
  // A click on the page below the text (a new page has none) puts the caret at the text's end.
  document.addEventListener('mousedown', function (e) {
    if (!config.editable || e.button !== 0) return;
    if (e.target !== document.body && e.target !== document.documentElement) return;
    var box = editor.getBoundingClientRect();
    if (e.clientY < box.bottom) return;
    e.preventDefault();
    if (!editor.firstChild) focusStart(); else focusEnd();
  });

  // ---------------------------------------------------------------- inserted nodes

  function nodeElement(n) {
    if (!n || typeof n !== 'object') return null;
    var attrs = n.attrs && typeof n.attrs === 'object' ? n.attrs : {};
    if (n.type === 'image') return safeAddress(String(attrs.src || '')) ? imageBlock(String(attrs.src), String(attrs.alt || '')) : null;
    if (n.type === 'liveChart') return chartBlock(attrs.data || {});
    if (n.type === 'paragraph') {
      var p = el('p');
      if (Array.isArray(n.content)) n.content.forEach(function (c) { if (c && c.type === 'text' && typeof c.text === 'string') p.appendChild(document.createTextNode(c.text)); });
      if (!p.firstChild) p.appendChild(el('br'));
      return p;
    }
    if (n.type === 'heading') { var h = el('h' + Math.min(6, Math.max(1, attrs.level | 0 || 1))); h.textContent = textOf(n); return h; }
    if (n.type === 'text' && typeof n.text === 'string') { var t = el('p'); t.textContent = n.text; return t; }
    return null;
  }
  function textOf(n) { return Array.isArray(n.content) ? n.content.map(function (c) { return c && typeof c.text === 'string' ? c.text : ''; }).join('') : ''; }

  function insertNodes(content) {
    var frag = document.createDocumentFragment();
    content.forEach(function (n) { var e = nodeElement(n); if (e) frag.appendChild(e); });
    if (!frag.firstChild) return;
    var sel = window.getSelection();
    var block = null;
    if (sel.rangeCount && editor.contains(sel.anchorNode)) {
      block = sel.anchorNode;
      while (block && block.parentNode !== editor) block = block.parentNode;
    }
    if (block && block.nextSibling) editor.insertBefore(frag, block.nextSibling);
    else editor.appendChild(frag);
    scheduleChange();
  }

  // ---------------------------------------------------------------- comments

  // A thread's anchor is {"text": the marked words, "occurrence": which of their matches}.
  function paintComments() {
    editor.querySelectorAll('span.comment').forEach(function (s) {
      var parent = s.parentNode;
      while (s.firstChild) parent.insertBefore(s.firstChild, s);
      parent.removeChild(s); parent.normalize();
    });
    var orphaned = [];
    comments.forEach(function (thread) {
      var anchor = thread && thread.anchor && typeof thread.anchor === 'object' ? thread.anchor : {};
      if (typeof anchor.text !== 'string' || !anchor.text) return;
      if (!markText(anchor.text, anchor.occurrence | 0, String(thread.id), thread.resolved === true)) orphaned.push(String(thread.id));
    });
    if (orphaned.length) notify('orphanedComments', { ids: orphaned });
  }
  function markText(text, occurrence, id, resolved) {
    var walker = document.createTreeWalker(editor, NodeFilter.SHOW_TEXT);
    var seen = 0, node;
    while ((node = walker.nextNode())) {
      var at = node.nodeValue.indexOf(text);
      while (at >= 0) {
        if (seen++ === occurrence) {
          var range = document.createRange(); range.setStart(node, at); range.setEnd(node, at + text.length);
          var span = el('span', resolved ? 'comment resolved' : 'comment'); span.setAttribute('data-thread', id);
          range.surroundContents(span);
          return true;
        }
        at = node.nodeValue.indexOf(text, at + 1);
      }
    }
    return false;
  }
  function startComment() {
    if (!config.features.comments) return;
    var sel = window.getSelection();
    var text = sel.toString();
    if (!text.trim()) return;
    var before = editor.textContent.slice(0, editor.textContent.indexOf(text));
    var occurrence = before ? before.split(text).length - 1 : 0;
    notify('startComment', { anchor: { text: text, occurrence: occurrence }, excerpt: text.slice(0, 200) });
  }

  // ---------------------------------------------------------------- pipelines

  function paintPipeline(box) {
    var key = box.getAttribute('data-key');
    var found = null;
    pipelines.forEach(function (p) { if (p && (p.key === key || p.id === key)) found = p; });
    box.textContent = '';
    var t = el('strong'); t.textContent = found && found.name ? found.name : key; box.appendChild(t);
    var stages = found && Array.isArray(found.stages) ? found.stages : [];
    if (stages.length) box.appendChild(document.createTextNode(' · ' + stages.map(function (s) { return s && (s.name || s.key) || ''; }).join(' → ')));
    else if (!found) box.appendChild(document.createTextNode(' · pipeline'));
  }
  function paintPipelines() { editor.querySelectorAll('.pipeline').forEach(paintPipeline); }

  // ---------------------------------------------------------------- prototypes

  // Another person's page: shown only in a sandboxed frame without this page's origin.
  function paintPrototype() {
    var old = document.querySelector('iframe.prototype');
    if (old) old.parentNode.removeChild(old);
    if (!config.prototypeDocumentId) return;
    var id = config.prototypeDocumentId;
    request('getPrototype', { documentId: id }).then(function (r) {
      if (!r || typeof r.html !== 'string' || config.prototypeDocumentId !== id) return;
      var frame = el('iframe', 'prototype');
      frame.setAttribute('sandbox', '');
      frame.srcdoc = r.html;
      editor.parentNode.insertBefore(frame, editor);
      reportHeight();
    }, function () {});
  }

  // ---------------------------------------------------------------- mention picker

  var pick = { items: [], index: 0, query: null, seq: 0 };

  function mentionQuery() {
    var sel = window.getSelection();
    if (!sel.rangeCount || !sel.isCollapsed || sel.anchorNode.nodeType !== 3) return null;
    var before = sel.anchorNode.nodeValue.slice(0, sel.anchorOffset);
    var m = /(?:^|\s)@([^\s@\[\]]{0,40})$/.exec(before);
    return m ? { text: m[1], node: sel.anchorNode, end: sel.anchorOffset } : null;
  }

  function updatePicker() {
    if (!config.features.mentions || !config.editable) return closePicker(false);
    var q = mentionQuery();
    if (!q) return closePicker(true);
    pick.query = q;
    var seq = ++pick.seq;
    var answer = q.text
      ? request('searchMentions', { q: q.text }).then(function (r) {
          return (r && Array.isArray(r.hits) ? r.hits : []).map(function (h) {
            var actor = h.actor && typeof h.actor === 'object' ? h.actor : null;
            var kind = actor ? (actor.kind === 'agent' ? 'agent' : 'user') : ({ task: 'task', document: 'doc', doc: 'doc' }[h.type] || 'user');
            return { kind: kind, id: actor ? actor.id : h.sourceId, label: h.title, sub: h.subtitle };
          });
        })
      : request('listPeople', {}).then(function (people) {
          return (Array.isArray(people) ? people : []).map(function (p) { return { kind: 'user', id: p.id, label: p.name, sub: null }; });
        });
    answer.then(function (items) {
      if (seq !== pick.seq) return;
      pick.items = items.filter(function (x) { return x.id && x.label; }).slice(0, 8);
      pick.index = 0;
      showPicker();
    }, function () { if (seq === pick.seq) closePicker(false); });
  }

  function showPicker() {
    picker.textContent = '';
    if (!pick.items.length) { picker.hidden = true; return; }
    pick.items.forEach(function (item, n) {
      var row = el('div', n === pick.index ? 'active' : '');
      row.textContent = item.label;
      if (item.sub) { var s = el('small'); s.textContent = item.sub; row.appendChild(s); }
      row.addEventListener('mousedown', function (e) { e.preventDefault(); choose(n); });
      picker.appendChild(row);
    });
    var sel = window.getSelection();
    var rect = sel.rangeCount ? sel.getRangeAt(0).getBoundingClientRect() : { left: 0, bottom: 0 };
    picker.style.left = Math.max(0, rect.left + window.scrollX) + 'px';
    picker.style.top = (rect.bottom + window.scrollY + 4) + 'px';
    picker.hidden = false;
  }

  function closePicker(tell) {
    var wasOpen = !picker.hidden;
    picker.hidden = true; pick.items = []; pick.query = null; pick.seq++;
    if (tell && wasOpen) notify('cancelMentionSearch');
  }

  function pickerKey(e) {
    if (picker.hidden) return false;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      pick.index = (pick.index + (e.key === 'ArrowDown' ? 1 : pick.items.length - 1)) % pick.items.length;
      showPicker(); return true;
    }
    if (e.key === 'Enter' || e.key === 'Tab') { e.preventDefault(); choose(pick.index); return true; }
    if (e.key === 'Escape') { e.preventDefault(); closePicker(true); return true; }
    return false;
  }

  function choose(n) {
    var item = pick.items[n], q = pick.query;
    closePicker(false);
    if (!item || !q || !q.node.parentNode) return;
    var range = document.createRange();
    range.setStart(q.node, q.end - q.text.length - 1); range.setEnd(q.node, q.end);
    range.deleteContents();
    var chip = mentionNode(item.kind, String(item.id), String(item.label));
    range.insertNode(chip);
    var space = document.createTextNode('\u00a0');
    chip.parentNode.insertBefore(space, chip.nextSibling);
    var sel = window.getSelection(); var r = document.createRange();
    r.setStartAfter(space); r.collapse(true); sel.removeAllRanges(); sel.addRange(r);
    scheduleChange();
  }

  window.addEventListener('error', function (e) { notify('error', { message: String(e.message || 'error') }); });
  document.execCommand('defaultParagraphSeparator', false, 'p');
  start();
})();
