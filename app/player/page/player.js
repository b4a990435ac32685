"use strict";
// The editor's player page. One Ruffle element shows the movie; the editor drives the page
// through window.quorvantPlayer (show, clear, play, pause) and hears back through the
// "events" object of its web channel: Shown(generation, frames) once a movie is on screen.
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
    // at every load so that its first tick covers exactly one frame: the movie then starts
    // at frame 1, at once.
    let clockOffset = 0;
    const nativeAnimationFrame = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => nativeAnimationFrame((time) => callback(time - clockOffset));
    function startClockForFrameRate(frameRate) {
        const frameTime = 1000 / (frameRate > 0 ? frameRate : 24);
        clockOffset = performance.now() - (frameTime + 20);
    }
    // Every audio output the page opens belongs to the element loading at that moment (Ruffle
    // opens it while it builds the element's instance, and one element loads at a time); it
    // is closed when the element goes, so that no audio output outlives its movie.
    let audioOwner = null;
    const NativeAudioContext = window.AudioContext;
    if (typeof NativeAudioContext === "function") {
        window.AudioContext = class extends NativeAudioContext {
            constructor(...args) {
                super(...args);
                if (audioOwner) (audioOwner.quorvantAudio = audioOwner.quorvantAudio || []).push(this);
            }
        };
    }
    function closeAudioOf(element) {
        for (const context of element.quorvantAudio || []) {
            if (context.state !== "closed") context.close().catch(() => {});
        }
        element.quorvantAudio = [];
    }

    // Ruffle's own overlays (play button, unmute hint, splash, messages, menus) stay hidden:
    // the editor starts and stops the movie itself, and a paused movie stays visible.
    const overlayStyle =
        "#play-button, #unmute-overlay, #splash-screen, #message-overlay, #panic," +
        " #context-menu-overlay, #modal-area, #virtual-keyboard, #volume-controls-modal" +
        " { display: none !important; }";

    const stage = document.getElementById("stage");
    const loadPatienceMs = 4000;
    let shown = null;      // the element on screen
    let loading = null;    // the element being loaded: at most one at a time
    let loadingPaused = false;  // a pause asked for while it loads
    let events = null;     // the editor's notification object

    function notify(name, ...args) {
        if (events && typeof events[name] === "function") events[name](...args);
    }

    function decode(base64) {
        const text = atob(base64);
        const bytes = new Uint8Array(text.length);
        for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
        return bytes;
    }

    function nextPaint() {
        return new Promise((resolve) => requestAnimationFrame(() => resolve()));
    }

    function hideOverlays(element) {
        if (!element.shadowRoot) return;
        const style = document.createElement("style");
        style.textContent = overlayStyle;
        element.shadowRoot.appendChild(style);
    }

    // Ends an element: its movie stops and the element leaves the page, which destroys
    // Ruffle's instance and closes its audio. An element whose instance is still being built
    // is hidden and silenced now and goes as soon as its load has settled.
    function discard(element) {
        if (!element) return;
        if (element === loading) {
            element.quorvantSuperseded = true;
            element.style.visibility = "hidden";
            try { element.volume = 0; } catch (e) { /* not started */ }
            return;
        }
        try { element.pause(); } catch (e) { /* not started */ }
        element.remove();
        closeAudioOf(element);
        if (element === shown) shown = null;
    }

    // Removes every element but `keep` that is not still loading.
    function discardOthers(keep) {
        for (const child of Array.from(stage.children)) {
            if (child !== keep) discard(child);
        }
    }

    // Shows a movie: its bytes (base64), the request's generation. The new element is
    // stacked over the shown one, which stays on screen, stopped, until the new movie has
    // painted; then it goes at once.
    async function show(base64, generation) {
        if (loading) discard(loading);  // the editor sends one at a time; should another come, the newest wins
        if (shown) {
            try { shown.pause(); } catch (e) { /* not started */ }
        }
        const element = window.RufflePlayer.newest().createPlayer();
        element.style.position = "absolute";
        element.style.left = "0";
        element.style.top = "0";
        stage.appendChild(element);
        hideOverlays(element);
        element.quorvantGeneration = generation;
        loading = element;
        audioOwner = element;
        loadingPaused = false;

        const loaded = new Promise((resolve) => element.addEventListener("loadeddata", () => {
            if (!element.quorvantSuperseded) startClockForFrameRate(element.metadata ? element.metadata.frameRate : 0);
            resolve();
        }, {once: true}));
        // A movie Ruffle cannot start never reports its data: after a while the old movie
        // goes all the same, and the request counts as shown.
        const gaveUp = new Promise((resolve) => setTimeout(() => resolve("late"), loadPatienceMs));
        let outcome = "loaded";
        try {
            // A page that renders pictures may ask for other load options (a transparent stage).
            await element.load(Object.assign({}, window.quorvantLoadOptions || {}, {data: decode(base64)}));
            if (await Promise.race([loaded, gaveUp]) === "late") outcome = "late";
        } catch (e) {
            outcome = "failed";
        }
        if (loading === element) loading = null;
        if (audioOwner === element) audioOwner = null;
        if (element.quorvantSuperseded) {
            discard(element);
            notify("Dropped", generation);
            return;
        }
        if (loadingPaused) {
            try { element.pause(); } catch (e) { /* not started */ }
        }
        if (outcome === "failed") {
            discard(element);
            discardOthers(null);
            notify("Shown", generation, 0);
            return;
        }
        if (outcome === "loaded") {
            await nextPaint();
            await nextPaint();
            if (element.quorvantSuperseded) {
                discard(element);
                notify("Dropped", generation);
                return;
            }
        }
        discardOthers(element);
        shown = element;
        const frames = outcome === "loaded" && element.metadata && element.metadata.numFrames ? element.metadata.numFrames : 0;
        notify("Shown", generation, frames);
    }

    // The editor's say on the load on its way: drop it when it ends (the screen already shows
    // what is wanted next), or show it after all.
    function drop(generation, yes) {
        if (!loading || loading.quorvantGeneration !== generation) return;
        loading.quorvantSuperseded = yes;
        loading.style.visibility = yes ? "hidden" : "";
    }

    function clear(generation) {
        discardOthers(null);
        notify("Shown", generation, 0);
    }

    function play() {
        if (loading) loadingPaused = false;
        else if (shown) shown.play();
    }

    function pause() {
        if (loading) loadingPaused = true;
        else if (shown) shown.pause();
    }

    window.quorvantPlayer = Object.freeze({show, drop, clear, play, pause});

    // The editor's channel object, when the page runs inside the editor. The page is ready
    // once Ruffle's loader (the next script) has run as well.
    const documentParsed = new Promise((resolve) => {
        if (document.readyState !== "loading") resolve();
        else document.addEventListener("DOMContentLoaded", () => resolve(), {once: true});
    });
    if (typeof QWebChannel === "function" && typeof qt === "object" && qt.webChannelTransport) {
        new QWebChannel(qt.webChannelTransport, (channel) => {
            events = channel.objects.events || null;
            documentParsed.then(() => notify("PageReady"));
        });
    }
})();
