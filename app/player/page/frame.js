"use strict";
// One movie's own page, inside a frame of the player page: its Ruffle element, its
// WebAssembly instance, its canvases and its audio outputs all belong to this frame, and all
// of them go with it when the player page removes the frame. (Ruffle keeps part of what an
// instance held after the instance is destroyed; a frame of its own leaves nothing behind.)
// The player page drives it through window.quorvantFrame.
//
// The movie is untrusted: it gets no script access, no network and no navigation; its
// get-URL actions are refused.

window.RufflePlayer = window.RufflePlayer || {};
window.RufflePlayer.config = {
    polyfills: false,
    publicPath: "ruffle/",
    autoplay: "on",
    unmuteOverlay: "hidden",
    splashScreen: false,
    preferredRenderer: "canvas",
    allowScriptAccess: false,
    allowNetworking: "none",
    openUrlMode: "deny",
    upgradeToHttps: false,
    warnOnUnsupportedContent: false,
    showSwfDownload: false,
    contextMenu: "off",
    menu: false,
    allowFullscreen: false,
    letterbox: "off",
    scale: "showAll",
    quality: "high",
    wmode: "opaque",
    logLevel: "error",
    maxExecutionDuration: 15,
    // Ruffle's own device font has Latin letters only. The IPA Gothic fonts beside the page
    // draw Japanese (and Latin) text set in a device font; there is no Mincho among them, so
    // the Mincho face falls back to Gothic as well.
    fontSources: ["fonts/ipagp.ttf", "fonts/ipag.ttf"],
    defaultFonts: {
        sans: ["IPAPGothic"],
        serif: ["IPAPGothic"],
        typewriter: ["IPAGothic"],
        japaneseGothic: ["IPAPGothic"],
        japaneseGothicMono: ["IPAGothic"],
        japaneseMincho: ["IPAPGothic"],
    },
};

(function () {
    // Ruffle times its first tick from zero on the animation clock, so a movie loaded when
    // the page is seconds old would run several frames at once. The clock it sees is moved
    // at the load so that its first tick covers exactly one frame: the movie then starts at
    // frame 1, at once.
    let clockOffset = 0;
    const nativeAnimationFrame = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => nativeAnimationFrame((time) => callback(time - clockOffset));
    function startClockForFrameRate(frameRate) {
        const frameTime = 1000 / (frameRate > 0 ? frameRate : 24);
        clockOffset = performance.now() - (frameTime + 20);
    }
    function nextPaint() {
        return new Promise((resolve) => nativeAnimationFrame(() => resolve()));
    }

    // Ruffle's WebAssembly module is compiled once, by the player page, and each frame makes
    // its own instance of it (with memory of its own); should that fail, the frame compiles
    // the module itself.
    let host = null;
    try {
        host = window.parent !== window ? window.parent.quorvantPlayerHost || null : null;
    } catch (e) {
        host = null;
    }
    const nativeInstantiateStreaming = WebAssembly.instantiateStreaming;
    // Ruffle hands over the module's response wrapped in one of its own, without its address:
    // the address is taken from the request. The fonts, read by every instance, are read from
    // the files once, by the player page, and each frame gets a copy.
    let moduleUrl = "";
    const nativeFetch = window.fetch.bind(window);
    const fontUrls = new Set(window.RufflePlayer.config.fontSources.map((f) => new URL(f, document.baseURI).href));
    window.fetch = (input, ...rest) => {
        const url = new URL(typeof input === "string" ? input : input && input.url ? input.url : String(input),
                            document.baseURI).href;
        if (/\.wasm$/.test(url)) moduleUrl = url;
        if (host && fontUrls.has(url)) {
            return host.fileBytes(url).then((bytes) => new Response(new Uint8Array(bytes)))
                .catch(() => nativeFetch(input, ...rest));
        }
        return nativeFetch(input, ...rest);
    };
    if (host && typeof nativeInstantiateStreaming === "function") {
        WebAssembly.instantiateStreaming = async (source, imports) => {
            const response = await source;
            try {
                const module = await host.compiledModule(response.url || moduleUrl);
                const instance = await WebAssembly.instantiate(module, imports);
                return {module, instance};
            } catch (e) {
                return nativeInstantiateStreaming.call(WebAssembly, response, imports);
            }
        };
    }

    // Every audio output of this frame belongs to its one movie; they are closed when it ends.
    const audioContexts = [];
    const NativeAudioContext = window.AudioContext;
    if (typeof NativeAudioContext === "function") {
        window.AudioContext = class extends NativeAudioContext {
            constructor(...args) {
                super(...args);
                audioContexts.push(this);
            }
        };
    }

    // The movie's first picture. Once Ruffle has the movie's data (it draws the empty stage
    // before that), the drawing on the canvas that is on the page (Ruffle also draws its
    // bitmaps on canvases of their own, off the page) is watched: a picture is there once
    // anything but the stage's background has been drawn, or when only the background has
    // been drawn for a few frames (a frame that shows nothing else).
    const Context2D = window.CanvasRenderingContext2D;
    const backgroundCalls = ["fillRect", "clearRect"];
    const contentCalls = ["drawImage", "fill", "stroke", "putImageData", "fillText", "strokeText"];
    const natives = {};
    let watching = false;
    let sawBackground = false;
    let sawContent = false;
    function watchDrawing(on) {
        if (!Context2D) return;
        watching = on;
        for (const name of backgroundCalls.concat(contentCalls)) {
            if (!(name in natives)) natives[name] = Context2D.prototype[name];
            const native = natives[name];
            if (typeof native !== "function") continue;
            const content = contentCalls.includes(name);
            Context2D.prototype[name] = !on ? native : function (...args) {
                if (watching && this.canvas && this.canvas.isConnected) {
                    if (content) sawContent = true;
                    else sawBackground = true;
                }
                return native.apply(this, args);
            };
        }
    }
    async function firstPicture(deadline) {
        let backgroundFrames = 0;
        while (performance.now() < deadline) {
            await nextPaint();
            if (sawContent) break;
            if (sawBackground && ++backgroundFrames >= 6) break;
        }
        watchDrawing(false);
        // Drawn in the frame before; the next frame of the page has it composited.
        await nextPaint();
    }

    // Ruffle's own overlays (play button, unmute hint, splash, messages, menus) stay hidden:
    // the editor starts and stops the movie itself, and a paused movie stays visible.
    const overlayStyle =
        "#play-button, #unmute-overlay, #splash-screen, #message-overlay, #panic," +
        " #context-menu-overlay, #modal-area, #virtual-keyboard, #volume-controls-modal" +
        " { display: none !important; }";

    let element = null;
    let ended = false;

    function decode(base64) {
        const text = atob(base64);
        const bytes = new Uint8Array(text.length);
        for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
        return bytes;
    }

    function wait(ms, value) {
        return new Promise((resolve) => setTimeout(() => resolve(value), ms));
    }

    // Makes the frame ready for a movie while nothing waits for it: Ruffle's module is
    // instantiated and its memory grown by an empty movie of one frame, whose element then goes.
    const emptyMovie = [0x46, 0x57, 0x53, 8, 17, 0, 0, 0, 0x00, 0x00, 12, 1, 0, 0x40, 0x00, 0x00, 0x00];
    async function warm(patienceMs) {
        const warmer = window.RufflePlayer.newest().createPlayer();
        warmer.style.visibility = "hidden";
        document.body.appendChild(warmer);
        const loaded = new Promise((resolve) => warmer.addEventListener("loadeddata", () => resolve(), {once: true}));
        try {
            await warmer.load({data: new Uint8Array(emptyMovie)});
            await Promise.race([loaded, wait(patienceMs)]);
        } catch (e) {
            /* the movie's own load will say */
        }
        try { warmer.pause(); } catch (e) { /* not started */ }
        warmer.remove();
    }

    // Loads the movie (base64) and settles once its first frame is on screen: "loaded" with
    // Ruffle's frame count; "late" when Ruffle did not report the movie's data or picture
    // within `patienceMs`; "failed" when Ruffle refused it.
    async function load(base64, patienceMs) {
        element = window.RufflePlayer.newest().createPlayer();
        document.body.appendChild(element);
        if (element.shadowRoot) {
            const style = document.createElement("style");
            style.textContent = overlayStyle;
            element.shadowRoot.appendChild(style);
        }
        const loaded = new Promise((resolve) => element.addEventListener("loadeddata", () => {
            startClockForFrameRate(element.metadata ? element.metadata.frameRate : 0);
            watchDrawing(true);
            resolve("loaded");
        }, {once: true}));
        try {
            // A page that renders pictures may ask for other load options (a transparent stage).
            let options = {};
            try {
                options = (window.parent !== window && window.parent.quorvantLoadOptions) || {};
            } catch (e) {
                options = {};
            }
            await element.load(Object.assign({}, options, {data: decode(base64)}));
        } catch (e) {
            return {outcome: "failed", frames: 0};
        }
        const deadline = performance.now() + patienceMs;
        if (await Promise.race([loaded, wait(patienceMs, "late")]) === "late") return {outcome: "late", frames: 0};
        await firstPicture(deadline);
        const frames = element.metadata && element.metadata.numFrames ? element.metadata.numFrames : 0;
        return {outcome: "loaded", frames};
    }

    function play() {
        if (element && !ended) element.play();
    }

    function pause() {
        if (!element || ended) return;
        try { element.pause(); } catch (e) { /* not started */ }
    }

    // Silent at once (the frame may still be loading): the movie's audio outputs are closed.
    function silence() {
        for (const context of audioContexts) {
            if (context.state !== "closed") context.close().catch(() => {});
        }
        if (element) {
            try { element.volume = 0; } catch (e) { /* not started */ }
        }
    }

    // The movie ends: stopped, silenced, and its element gone (which destroys Ruffle's instance).
    function end() {
        if (ended) return;
        ended = true;
        pause();
        silence();
        if (element) element.remove();
        element = null;
    }

    window.quorvantFrame = Object.freeze({warm, load, play, pause, silence, end});
})();
