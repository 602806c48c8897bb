% CHAIN_BUILD  Build a chain of N rigid bodies that satisfies all of its constraints.
%
%   chain = chain_build(N)
%   chain = chain_build(N, opts)
%
% Inputs
%   N     number of bodies, a whole number >= 1.
%   opts  struct, every field optional: length (1, the rod length of every
%         body, in the chain's length unit), contactStrength (0.05, energy
%         unit), contactWidth (1, length unit), siteOffset (0.35, how far
%         contactSiteA stands out from the origin along axisA).  An
%         unknown name or a bad value is refused (chain:badOption).
%
% Output: a chain struct, the form every toolbox function takes.  Bodies
% are counted b = 0 .. N-1 (column b+1); link i joins bodies i and i+1.
% All vectors are world-frame vectors, already turned by the body's
% orientation; lengths in one length unit of your choice, angles in radians.
%
%   field            size     meaning
%   bodyCount        1 x 1    N, the number of bodies, counted b = 0 .. N-1
%                             (column b+1)
%   contactStrength  1 x 1    k, the amplitude of the contact energy; its unit
%                             is the energy unit
%   contactWidth     1 x 1    s, the width of the contact energy (length unit)
%   axisA            3 x N    the first frame axis of every body (a unit
%                             vector)
%   axisB            3 x N    the second frame axis of every body
%   axisC            3 x N    the third frame axis of every body
%   distalOffset     3 x N    from the origin to the joint with the next body
%                             (not read for body N-1)
%   proximalOffset   3 x N    from the origin to the joint with the previous
%                             body (not read for body 0)
%   contactSiteA     3 x N    a point fixed on every body; the contact energy
%                             pairs it with contactSiteB of the body three
%                             places on
%   contactSiteB     3 x N    a second point fixed on every body; that of body
%                             0 is the anchored point (the free tip)
%   bodyPose         7 x N    rows 1..3 the origin, rows 4..7 the orientation
%                             as a unit quaternion w, x, y, z (kept by
%                             apply_chain_step, never read by quenmir)
%   restAngleA       1 x N-1  rest bend angle of link i between the axisA of
%                             bodies i and i+1 (radians)
%   restAngleB       1 x N-1  the same between the axisB of bodies i and i+1
%   restAngleC       1 x N-1  the same between the axisC of bodies i and i+1
%   anchorTarget     3 x 1    where the anchored point must be
%   clampDirections  3 x 2    g0, g1: the last body's axisA must be
%                             perpendicular to both, its axisC to g0, its
%                             origin at the world origin
%
% chain_check tests exactly these sizes; quenmir takes the fields in this
% order after its counts N, 6N+3 and 6; chain_columns names the residuals.
%
% The chain built here: body N-1 (the last) is clamped at the world origin
% with axisA = z, axisB = x, axisC = y; the clamp directions are g0 = x and
% g1 = y.  Every body is a rod of length opts.length along its own axisB,
% joined to the next body at its distal end and to the previous one at its
% proximal end.  Each link turns the frame by a rotation whose axis leans on
% all three body axes, so every bend angle lies well inside (0, pi), where
% the unsigned angle has a regular gradient; the chain winds through space.
% The rest angles are the chain's own bend angles and the anchor target is
% its anchored point, so every residual is zero up to rounding.  The
% numbers come from the compiled quenmir_chain_build (the C++ core, the same
% bits as Python's Chain.build); to build a chain along a curve of your own,
% see chain_from_curve.
function chain = chain_build(N, opts)
  if (nargin < 1 || ~isnumeric(N) || numel(N) ~= 1 || ~isreal(N) || ~(N >= 1) || N ~= fix(N))
    if (nargin < 1)
      got = 'nothing';
    else
      got = sprintf('a %d x %d %s', size(N, 1), size(N, 2), class(N));
      if (isnumeric(N) && numel(N) == 1)
        got = num2str(N);
      end
    end
    error('chain:badArgument', 'chain_build: the first argument (N) must be a whole number of at least 1, got %s', got);
  end
  N = double(N);
  if (nargin < 2)
    opts = struct();
  elseif (~isstruct(opts))
    error('chain:badArgument', 'chain_build: the second argument (opts) must be a struct of options, got a %s', class(opts));
  end
  o = read_options('chain_build', opts, {
    'length',          1,    'positive'
    'contactStrength', 0.05, 'nonnegative'
    'contactWidth',    1,    'positive'
    'siteOffset',      0.35, 'nonnegative'});
  chain = quenmir_chain_build(N, o.length, o.contactStrength, o.contactWidth, o.siteOffset);
end
