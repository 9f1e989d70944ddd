// Drives the media service's official client for the interop tests: joins a room with a token
// made by the service's own server SDK, then reports what it hears and sees as JSON lines on
// stdout. Commands come one a line on stdin:
//   {"cmd":"audio","hz":440}   publish a sine of that frequency as the microphone
//   {"cmd":"video"}            publish a 320x240 camera track of moving grey frames
//   {"cmd":"screen"}           publish a 640x360 screen-share track of moving grey frames
//   {"cmd":"data","text":"hi"} publish that text as reliable data
//   {"cmd":"leave"}            leave the room and end
// Settings come from the environment: LK_URL, LK_KEY, LK_SECRET, LK_ROOM, LK_IDENTITY, and
// LK_TOKEN_TTL (the token's lifetime); LK_TOKEN, when set, is used instead of a token made here;
// LK_SDK, the client module ("@livekit/rtc-node-1" for the 1.x client pinned beside 0.13).
import { AccessToken } from 'livekit-server-sdk';
import readline from 'node:readline';

const env = process.env;
// LK_SDK names the client module: the pinned 0.13 one by default, or the 1.x one beside it.
const {
  AudioFrame,
  AudioSource,
  AudioStream,
  LocalAudioTrack,
  LocalVideoTrack,
  Room,
  RoomEvent,
  TrackKind,
  TrackPublishOptions,
  TrackSource,
  VideoBufferType,
  VideoFrame,
  VideoSource,
  VideoStream,
  dispose,
} = await import(env.LK_SDK || '@livekit/rtc-node');
const say = (event) => process.stdout.write(JSON.stringify(event) + '\n');
const sourceName = (source) =>
  ({
    [TrackSource.SOURCE_CAMERA]: 'camera',
    [TrackSource.SOURCE_MICROPHONE]: 'microphone',
    [TrackSource.SOURCE_SCREENSHARE]: 'screen_share',
  })[source] ?? 'other';
const kindName = (kind) => (kind === TrackKind.KIND_AUDIO ? 'audio' : 'video');

// The main frequency of a window of samples by its zero crossings, and its energy (RMS, 0..1).
function toneOf(samples, rate) {
  let crossings = 0;
  let energy = 0;
  for (let i = 1; i < samples.length; ++i) {
    if ((samples[i - 1] < 0) !== (samples[i] < 0)) ++crossings;
    energy += samples[i] * samples[i];
  }
  const seconds = samples.length / rate;
  return { hz: crossings / 2 / seconds, rms: Math.sqrt(energy / samples.length) / 32768 };
}

async function hear(track, participant, publication) {
  const stream = new AudioStream(track, 48000, 1);
  let window = [];
  for await (const frame of stream) {
    for (const sample of frame.data) window.push(sample);
    if (window.length >= 24000) {
      say({ event: 'audio', identity: participant.identity, track: publication.sid, ...toneOf(window, 48000) });
      window = [];
    }
  }
}

async function see(track, participant, publication) {
  const stream = new VideoStream(track);
  let frames = 0;
  let started = Date.now();
  for await (const { frame } of stream) {
    ++frames;
    const elapsed = Date.now() - started;
    if (elapsed >= 1000) {
      say({
        event: 'video',
        identity: participant.identity,
        track: publication.sid,
        width: frame.width,
        height: frame.height,
        fps: (frames * 1000) / elapsed,
      });
      frames = 0;
      started = Date.now();
    }
  }
}

async function publishTone(room, hz) {
  const source = new AudioSource(48000, 1);
  const track = LocalAudioTrack.createAudioTrack('microphone', source);
  const options = new TrackPublishOptions();
  options.source = TrackSource.SOURCE_MICROPHONE;
  await room.localParticipant.publishTrack(track, options);
  say({ event: 'published', kind: 'audio' });
  const perFrame = 480;
  let phase = 0;
  for (;;) {
    const data = new Int16Array(perFrame);
    for (let i = 0; i < perFrame; ++i) {
      data[i] = Math.round(Math.sin(phase) * 12000);
      phase += (2 * Math.PI * hz) / 48000;
    }
    // Waits while the source's queue is full, so the tone keeps real time.
    await source.captureFrame(new AudioFrame(data, 48000, 1, perFrame));
  }
}

// Grey frames that change each time, at 30 a second, as the camera or the screen share.
async function publishFrames(room, name, source, width, height) {
  const frames = new VideoSource(width, height);
  const track = LocalVideoTrack.createVideoTrack(name, frames);
  const options = new TrackPublishOptions();
  options.source = source;
  await room.localParticipant.publishTrack(track, options);
  say({ event: 'published', kind: 'video', source: sourceName(source) });
  let n = 0;
  const timer = setInterval(() => {
    const data = new Uint8Array(width * height * 4).fill((n++ * 4) % 256);
    frames.captureFrame(new VideoFrame(data, width, height, VideoBufferType.RGBA));
  }, 33);
  return timer;
}

async function main() {
  const token = new AccessToken(env.LK_KEY, env.LK_SECRET, { identity: env.LK_IDENTITY, ttl: env.LK_TOKEN_TTL || '10m' });
  token.addGrant({ roomJoin: true, room: env.LK_ROOM, canPublish: true, canSubscribe: true, canPublishData: true });
  const room = new Room();
  room.on(RoomEvent.ParticipantConnected, (p) => say({ event: 'participantConnected', identity: p.identity }));
  room.on(RoomEvent.ParticipantDisconnected, (p) => say({ event: 'participantDisconnected', identity: p.identity }));
  room.on(RoomEvent.TrackSubscribed, (track, publication, participant) => {
    say({ event: 'trackSubscribed', identity: participant.identity, kind: kindName(track.kind), source: sourceName(publication.source) });
    if (track.kind === TrackKind.KIND_AUDIO) hear(track, participant, publication);
    else see(track, participant, publication);
  });
  room.on(RoomEvent.TrackMuted, (publication, participant) =>
    say({ event: 'trackMuted', identity: participant.identity, source: sourceName(publication.source) }));
  room.on(RoomEvent.TrackUnmuted, (publication, participant) =>
    say({ event: 'trackUnmuted', identity: participant.identity, source: sourceName(publication.source) }));
  room.on(RoomEvent.DataReceived, (payload, participant) =>
    say({ event: 'data', identity: participant?.identity ?? '', text: new TextDecoder().decode(payload) }));
  room.on(RoomEvent.Reconnecting, () => say({ event: 'reconnecting' }));
  room.on(RoomEvent.Reconnected, () => say({ event: 'reconnected' }));
  room.on(RoomEvent.Disconnected, (reason) => say({ event: 'disconnected', reason }));

  try {
    await room.connect(env.LK_URL, env.LK_TOKEN || (await token.toJwt()), { autoSubscribe: true, dynacast: false });
  } catch (error) {
    say({ event: 'connectFailed', message: String(error?.message ?? error) });
    await dispose();
    process.exit(0);
  }
  say({ event: 'joined', room: room.name, sid: await room.getSid(), others: [...room.remoteParticipants.values()].map((p) => p.identity) });

  const timers = [];
  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    let command;
    try {
      command = JSON.parse(line);
    } catch {
      continue;
    }
    if (command.cmd === 'audio') publishTone(room, command.hz).catch((e) => say({ event: 'error', message: String(e) }));
    else if (command.cmd === 'video') timers.push(await publishFrames(room, 'camera', TrackSource.SOURCE_CAMERA, 320, 240));
    else if (command.cmd === 'screen')
      timers.push(await publishFrames(room, 'screen', TrackSource.SOURCE_SCREENSHARE, 640, 360));
    else if (command.cmd === 'data')
      await room.localParticipant.publishData(new TextEncoder().encode(command.text), { reliable: true });
    else if (command.cmd === 'leave') break;
  }
  timers.forEach(clearInterval);
  await room.disconnect();
  say({ event: 'left' });
  await dispose();
  process.exit(0);
}

main().catch((error) => {
  say({ event: 'error', message: String(error?.stack ?? error) });
  process.exit(1);
});
