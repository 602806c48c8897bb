% APPLY_CHAIN_STEP  Move every body of the chain by the generalized step dq.
%
%   chain = apply_chain_step(chain, dq)
%   chain = apply_chain_step(chain, dq, 'octave')
%
% Inputs
%   chain  a chain struct (see chain_build), N = chain.bodyCount bodies.
%   dq     6N real doubles, full, in any shape (read in column order, so a
%          6 x N array has body b in column b+1).  Body b (0-based) owns
%          dq(6b+1 : 6b+6): a translation t of its origin (x, y, z, in the
%          chain's length unit), then a rotation vector w (radians: the body
%          turns by the angle |w| about the axis w), both in world
%          coordinates.
%
% Output
%   chain  the same struct with every body moved: the origin (bodyPose rows
%          1..3) by t; axisA, axisB, axisC, distalOffset and proximalOffset
%          turned by the exact rotation R(w) = exp([w]x) (Rodrigues); the
%          contact sites, as points fixed on the body, turned by R(w) about
%          the old origin and then moved by t; the orientation quaternion
%          (bodyPose rows 4..7, w x y z) replaced by q(w) * q, normalised.
%          Every other field is kept.
%
% These are the motions whose first-order terms quenmir's gradients
% describe (row 6b+k of G: k = 0..2 translate body b, k = 3..5 turn it about
% its origin), so a Newton step taken through this map converges
% quadratically.  A step of zeros returns the chain unchanged.
%
% Refused, with quenmir_step's identifiers and words, on either engine:
% whatever quenmir_step refuses (a dq or a moved array that is not a real,
% full double array: quenmir:badType; a dq without exactly 6N elements:
% quenmir:badLength), besides a malformed chain (chain_check).
%
% The work is one call of the compiled quenmir_step when it is on the load
% path (exist('quenmir_step') == 3), linear in N; otherwise, or with the
% third argument 'octave', the same motion in vectorised Octave/MATLAB code,
% in the same arithmetic order (the same bits in Octave; about 10 times
% slower).
function chain = apply_chain_step(chain, dq, engine)
  [N, values] = chain_check(chain, 'apply_chain_step', 'first', 'apply_chain_step(chain, dq)');
  schema = chain_fields();
  moving = schema.moving;   % quenmir_step's inputs 1 .. 8
  arrays = values(schema.movingIndex);
  check_step_arguments(moving, arrays, dq, N);
  check_chain_values(chain, 'apply_chain_step');
  if (nargin < 3 && exist('quenmir_step') == 3) %#ok<EXIST>
    [arrays{:}] = quenmir_step(N, arrays{:}, dq);
    for k = 1:numel(moving)
      chain.(moving{k}) = arrays{k};
    end
    return;
  end
  if (nargin >= 3 && ~strcmp(engine, 'octave'))
    error('chain:badEngine', 'apply_chain_step: the third argument may only be ''octave'', got ''%s''', engine);
  end
  chain = octave_step(chain, reshape(dq, 6, N));
end

% Refuses, on either engine, exactly what quenmir_step refuses, with its
% identifiers and its words: arrays that are not real full doubles, and a
% dq of another length than 6N.  The sizes of the chain's arrays are
% chain_check's; dq may have any shape (it is read in column order).
function check_step_arguments(moving, arrays, dq, N)
  all_ = [arrays, {dq}];
  if (all(cellfun('isclass', all_, 'double')) && all(cellfun('isreal', all_)) ...
      && ~any(cellfun('issparse', all_)) && numel(dq) == 6 * N)
    return;   % the common case, in three vector tests
  end
  for k = 1:numel(moving)
    fault = type_fault(arrays{k});
    if (~isempty(fault))
      error('quenmir:badType', 'apply_chain_step: chain.%s %s', moving{k}, fault);
    end
  end
  fault = type_fault(dq);
  if (~isempty(fault))
    error('quenmir:badType', 'apply_chain_step: the second argument (dq) %s', fault);
  end
  if (numel(dq) ~= 6 * N)
    error('quenmir:badLength', 'apply_chain_step: the second argument (dq) must hold 6*bodyCount = %d doubles, got %d', ...
          6 * N, numel(dq));
  end
end

function fault = type_fault(a)
  fault = '';
  if (~isa(a, 'double'))
    fault = ['must be a real double array, got ', class(a)];
  elseif (~isreal(a))
    fault = 'must be a real double array, got a complex double array';
  elseif (issparse(a))
    fault = 'must be a full double array, got a sparse double array';
  end
end

% All bodies at once, one 1 x N row per component, in the arithmetic order
% of the compiled step (so that both give the same bits): R v = v + (sinc
% (w x v) + versine (w x (w x v))) with sinc = sin t / t and versine =
% 2 (sin(t/2) / t)^2 formed from sin and cos of t/2; a point s fixed on the
% body goes to (s + t) + (R - I)(s - origin); a body without rotation keeps
% its vectors and quaternion, and a zero translation moves no bit.
function chain = octave_step(chain, dq)
  t = dq(1:3, :);
  w = dq(4:6, :);
  angle = sqrt((w(1, :) .* w(1, :) + w(2, :) .* w(2, :)) + w(3, :) .* w(3, :));
  sinc = ones(size(angle));
  versine = 0.5 * ones(size(angle));
  halfCos = ones(size(angle));
  halfSine = 0.5 * ones(size(angle));
  regular = ~(angle < 1e-150);   % below it the limits are exact; NaN goes this way
  s = sin(0.5 * angle(regular));
  halfCos(regular) = cos(0.5 * angle(regular));
  halfSine(regular) = s ./ angle(regular);
  sinc(regular) = (2 * halfCos(regular)) .* halfSine(regular);
  versine(regular) = 2 * (halfSine(regular) .* halfSine(regular));
  turning = find(any(w ~= 0, 1));
  w = w(:, turning);
  sinc = sinc(turning);
  versine = versine(turning);

  origin = chain.bodyPose(1:3, :);
  names = {'axisA', 'axisB', 'axisC', 'distalOffset', 'proximalOffset'};
  for k = 1:numel(names)
    v = chain.(names{k})(:, turning);
    a = cross3(w, v);
    chain.(names{k})(:, turning) = v + (sinc .* a + versine .* cross3(w, a));
  end
  for name = {'contactSiteA', 'contactSiteB'}
    site = chain.(name{1});
    moved = shifted(site, t);
    a = cross3(w, site(:, turning) - origin(:, turning));
    moved(:, turning) = moved(:, turning) + (sinc .* a + versine .* cross3(w, a));
    chain.(name{1}) = moved;
  end
  chain.bodyPose(1:3, :) = shifted(origin, t);

  % q(w) * q, normalised, q(w) = (cos(t/2), (sin(t/2)/t) w).
  q = chain.bodyPose(4:7, turning);
  p0 = halfCos(turning);
  pv = halfSine(turning) .* w;
  qv = q(2:4, :);
  pq = cross3(pv, qv);
  product = [p0 .* q(1, :) - ((pv(1, :) .* qv(1, :) + pv(2, :) .* qv(2, :)) + pv(3, :) .* qv(3, :));
             (p0 .* qv + q(1, :) .* pv) + pq];
  len = sqrt((product(1, :) .* product(1, :) + product(2, :) .* product(2, :)) ...
             + (product(3, :) .* product(3, :) + product(4, :) .* product(4, :)));
  chain.bodyPose(4:7, turning) = product ./ len;
end

% x + d, except where d is zero, which leaves x exactly (-0 + 0 would be +0).
function x = shifted(x, d)
  still = d == 0;
  y = x + d;
  y(still) = x(still);
  x = y;
end

function c = cross3(u, v)
  c = [u(2, :) .* v(3, :) - u(3, :) .* v(2, :);
       u(3, :) .* v(1, :) - u(1, :) .* v(3, :);
       u(1, :) .* v(2, :) - u(2, :) .* v(1, :)];
end
