% CHAIN_FROM_CURVE  Build a chain whose joints lie on a given centreline, at rest as it is built.
%
%   chain = chain_from_curve(points)
%   chain = chain_from_curve(points, opts)
%   [chain, info] = chain_from_curve(...)
%
% Inputs
%   points  3 x (N+1) real doubles: the polyline P_0 .. P_N, from the free
%           end (P_0, the anchored point) to the clamped end (P_N), for a
%           chain of N >= 1 bodies.  A table of rows x, y, z (dlmread of a
%           CSV file) is points.'.  Two equal points in a row, a rod that
%           turns back on the one before, or a non-finite coordinate is
%           refused (chain:badCurve).
%   opts    struct, every field optional:
%             contactStrength (0.05), contactWidth (h), siteOffset (0.35 h)
%                     as in chain_build, the lengths by default on the
%                     curve's own scale, h the mean rod length (chain_build's
%                     defaults for its rods of length 1);
%             twist   1 x N angles (radians): body b's axisA and axisC turned
%                     about its axisB by twist(b+1) from the transported
%                     frame, the right-hand way (a steady rate r: twist =
%                     r * (0:N-1));
%             lastAxisA  3 x 1: the last body's axisA before any twist (its
%                     part along the last rod is dropped);
%             axisA   3 x N: every body's axisA given (its part along its
%                     rod is dropped); not with twist or lastAxisA.
%           An unknown name or a bad value is refused (chain:badOption).
%
% Output: a chain struct (see chain_build for its fields).  Body b is the rod
% from P_b to P_(b+1): axisB along it, the origin at its middle,
% distalOffset and proximalOffset half the rod forward and back, as in
% chain_build (a rod's length is that of its segment).  Without opts.axisA the
% frames come by parallel transport (the rotation-minimising frame) from
% the last body to the first; the last body's axisA is opts.lastAxisA or,
% by default, halfway between the normal of the last bend's plane and the
% in-plane normal, so that along a planar curve no axis keeps one
% direction.  axisC = axisA x axisB.  The rest angles are the chain's own
% bend angles, the anchor target its anchored point, the clamp directions
% g0 = axisB and g1 = axisC of the last body: every residual is zero up to
% rounding, and the chain is at rest under any bend springs (its contact
% energy aside: chain_prestress).
%
% Placement: every point is moved by info.translation = -(P_(N-1) + P_N)/2,
% which brings the last body's origin to the world origin, where the clamp
% holds it.  Add -info.translation to the chain's points to see it where
% the curve was.
%
% info: translation (3 x 1), and kinks, a struct with fields index, axis
% and angle (one entry per bend angle within 1e-6 of 0 or pi: restAngle<axis>(index)).
% The angle between two axes carries no sign, so it has a kink at 0 (and
% pi); the function then warns (chain:restAngleKink).  Measured: such rest
% angles solve (a planar arc whose restAngleA are all 0 does), but a
% chain_prestress shifts them either way, below 0 into a spring that pulls
% into the kink, and a straight stretch (the angle of axisB at 0) has no
% bending stiffness to first order, where Newton's method stalls.  A twist
% (opts.twist) or other frames lift the angles of axisA and axisC off 0; a
% straight stretch needs a slight bend.  docs/curves.md has the figures.
%
% Frames that never twist (parallel transport, no opts.twist) leave each
% link soft in torsion: solving is not hurt, but chain_prestress cannot
% balance the contact energy's twisting torques (chain:prestressImbalance);
% give a twist, for example opts.twist = 0.05 * (0:N-1).
%
% Example (a helix of 200 bodies, then solved with its tip moved):
%   s = linspace(0, 4 * pi, 201);
%   chain = chain_from_curve([cos(s); sin(s); 0.3 * s]);
%   target = chain.anchorTarget + [0; 0; 0.2];
%   [moved, report] = solve_elastic_newton(chain, target, struct('verbose', false));
function [chain, info] = chain_from_curve(points, opts)
  usage = 'chain_from_curve(points) or chain_from_curve(points, opts)';
  if (nargin < 1 || ~isa(points, 'double') || ~isreal(points) || issparse(points) || ~ismatrix(points) ...
      || size(points, 1) ~= 3 || size(points, 2) < 2)
    if (nargin < 1)
      got = 'nothing';
    else
      got = sprintf('a %d x %d %s', size(points, 1), size(points, 2), class(points));
      if (isnumeric(points) && ~isreal(points))
        got = ['a complex ', got(3:end)];
      elseif (issparse(points))
        got = ['a sparse ', got(3:end)];
      end
    end
    error('chain:badArgument', ['chain_from_curve: the first argument (points) must be a real 3 x (N+1) double ', ...
                                'matrix with N >= 1 (one column per joint point; a table of rows is points.''), ', ...
                                'got %s; call %s'], got, usage);
  end
  if (nargin < 2)
    opts = struct();
  elseif (~isstruct(opts) || numel(opts) ~= 1)
    error('chain:badArgument', 'chain_from_curve: the second argument (opts) must be a struct of options, got a %s', ...
          class(opts));
  end
  o = read_options('chain_from_curve', opts, {
    'contactStrength', 0.05, 'nonnegative'
    'contactWidth',    [],   'positive'
    'siteOffset',      [],   'nonnegative'
    'twist',           [],   'vector'
    'axisA',           [],   'matrix'
    'lastAxisA',       [],   'vector'});
  N = size(points, 2) - 1;
  if (~isempty(o.twist) && numel(o.twist) ~= N)
    error('chain:badOption', 'chain_from_curve: opts.twist must hold N = %d angles (one per body), got %d', ...
          N, numel(o.twist));
  end
  if (~isempty(o.axisA) && ~isequal(size(o.axisA), [3, N]))
    error('chain:badOption', 'chain_from_curve: opts.axisA must be 3 x N = 3 x %d, got %d x %d', ...
          N, size(o.axisA, 1), size(o.axisA, 2));
  end
  if (~isempty(o.lastAxisA) && numel(o.lastAxisA) ~= 3)
    error('chain:badOption', 'chain_from_curve: opts.lastAxisA must be a 3-vector, got %d elements', ...
          numel(o.lastAxisA));
  end
  try
    [chain, translation, kinks] = quenmir_chain_from_curve(points, o.contactStrength, o.contactWidth, ...
                                                            o.siteOffset, double(o.twist), o.axisA, double(o.lastAxisA));
  catch err
    % The core names this function; the host puts the module's name before it.
    error(err.identifier, '%s', regexprep(err.message, '^quenmir_chain_from_curve: ', ''));
  end
  names = 'ABC';
  info.translation = translation;
  info.kinks = struct('index', kinks(1, :) + 1, 'axis', names(kinks(2, :)), 'angle', kinks(3, :));
  if (~isempty(kinks))
    first = kinks(:, 1);
    warning('chain:restAngleKink', ['chain_from_curve: %d rest angle(s) lie within 1e-6 of 0 or pi (the first: ', ...
            'restAngle%s(%d) = %.3g, bodies %d and %d counted from 0): the angle between two axes carries no ', ...
            'sign, so a prestress that shifts them past 0 makes their springs pull into the kink there, and a ', ...
            'straight stretch (axisB) has no bending stiffness to first order.  For axisA or axisC, give a twist ', ...
            '(opts.twist, e.g. 0.05 * (0:N-1)) or other frames (opts.axisA, opts.lastAxisA); for axisB, bend ', ...
            'the curve slightly'], ...
            size(kinks, 2), names(first(2)), first(1) + 1, first(3), first(1), first(1) + 1);
  end
end
