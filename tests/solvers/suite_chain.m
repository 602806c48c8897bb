% SUITE_CHAIN  A chain of the solver suite, built apart from chain_build.
%
%   chain = suite_chain(family, N, seed)
%
% Every body is a rod of unit length along its own axisB, joined end to
% end, the last body clamped at the origin (axisA = z, axisB = x, axisC =
% y); each link turns the next body's frame by a rotation vector that the
% family chooses.  The rest angles are the chain's own bend angles and the
% anchor target its tip, so every constraint holds.  Families:
%
%   'coil'      a random rotation of about 0.3 rad per link: a compact
%               random coil; contact 0.02 / 0.5
%   'helix'     the same rotation at every link (0.35 rad about an oblique
%               axis): a regular helix; contact 0.02 / 0.5
%   'straight'  random rotations of about 0.03 rad: a nearly straight
%               chain; contact 0.02 / 0.5
%   'contact'   a random coil with strong contact, 0.05 / 1.5
%   'bent'      the same small rotation at every link (0.01 rad, mostly
%               about axisA, a little about axisC and the rod's axis): a
%               shallow arc, slightly helical, so that a push along its
%               chord bends it to one side (no bifurcation); contact 0.02
%               / 0.5
%
% seed makes the random families reproducible.
function chain = suite_chain(family, N, seed)
  state = rand('state');
  rand('state', seed);
  randn('state', seed);
  strength = 0.02;
  width = 0.5;
  switch (family)
    case 'coil'
      turns = random_turns(N, 0.3);
    case 'helix'
      turns = repmat(0.35 * [0.6; 0.48; 0.64], 1, N - 1);
    case 'straight'
      turns = random_turns(N, 0.03);
    case 'bent'
      turns = repmat(0.01 * [1; 0.02; 0.1] / norm([1; 0.02; 0.1]), 1, N - 1);
    case 'contact'
      turns = random_turns(N, 0.3);
      strength = 0.05;
      width = 1.5;
    otherwise
      error('suite_chain: unknown family ''%s''', family);
  end
  rand('state', state);
  chain = chain_from_turns(turns, strength, width);
end

% Random rotation vectors of length about angle (a random axis; the length
% varies by 20%).
function turns = random_turns(N, angle)
  axes = randn(3, N - 1);
  axes = axes ./ sqrt(sum(axes .^ 2, 1));
  turns = axes .* (angle * (0.8 + 0.4 * rand(1, N - 1)));
end

function chain = chain_from_turns(turns, strength, width)
  N = size(turns, 2) + 1;
  frame = [0 1 0; 0 0 1; 1 0 0];
  frames = zeros(9, N);
  frames(:, N) = frame(:);
  origins = zeros(3, N);
  for b = N-1:-1:1
    previous = frame;
    frame = previous * chain_rotation(turns(:, b));
    frames(:, b) = frame(:);
    origins(:, b) = origins(:, b + 1) - 0.5 * previous(:, 2) - 0.5 * frame(:, 2);
  end
  chain.bodyCount = N;
  chain.contactStrength = strength;
  chain.contactWidth = width;
  chain.axisA = frames(1:3, :);
  chain.axisB = frames(4:6, :);
  chain.axisC = frames(7:9, :);
  chain.distalOffset = 0.5 * chain.axisB;
  chain.proximalOffset = -0.5 * chain.axisB;
  chain.contactSiteA = origins + 0.35 * chain.axisA;
  chain.contactSiteB = origins + chain.proximalOffset;
  chain.bodyPose = [origins; quaternions(frames)];
  chain.restAngleA = zeros(1, N - 1);
  chain.restAngleB = chain.restAngleA;
  chain.restAngleC = chain.restAngleA;
  chain.anchorTarget = chain.contactSiteB(:, 1);
  chain.clampDirections = [1 0; 0 1; 0 0];
  c = chain_constraints(chain);
  cols = chain_columns(N);
  chain.restAngleA = c(cols.bendA).';
  chain.restAngleB = c(cols.bendB).';
  chain.restAngleC = c(cols.bendC).';
end

% Unit quaternions (w, x, y, z) of the frames (columns axisA, axisB, axisC).
function q = quaternions(frames)
  N = size(frames, 2);
  q = zeros(4, N);
  for b = 1:N
    R = reshape(frames(:, b), 3, 3);
    w = sqrt(max(0, 1 + trace(R))) / 2;
    if (w > 0.1)
      v = [R(3,2) - R(2,3); R(1,3) - R(3,1); R(2,1) - R(1,2)] / (4 * w);
      q(:, b) = [w; v];
    else
      [~, k] = max(diag(R));
      i = mod(k, 3) + 1;
      j = mod(k + 1, 3) + 1;
      s = sqrt(max(0, 1 + R(k,k) - R(i,i) - R(j,j))) * 2;
      v = zeros(3, 1);
      v(k) = s / 4;
      v(i) = (R(i,k) + R(k,i)) / s;
      v(j) = (R(j,k) + R(k,j)) / s;
      q(:, b) = [(R(j,i) - R(i,j)) / s; v];
    end
  end
  q = q ./ sqrt(sum(q .^ 2, 1));
end
