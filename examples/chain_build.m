% CHAIN_BUILD  Build a chain of N bodies that satisfies all of its constraints.
%
%   chain = chain_build(N)
%   chain = chain_build(N, opts)
%
% Body N-1 (the last) is clamped at the world origin with axisA = z,
% axisB = x, axisC = y; the clamp directions are g0 = x and g1 = y, so its
% axisA is perpendicular to both and its axisC to g0.  Every body is a rod
% of length opts.length along its own axisB, joined to the next body
% at its distal end and to the previous one at its proximal end.  Each link
% turns the frame by a rotation whose axis leans on all three body axes, so
% every bend angle lies well inside (0, pi), where the unsigned angle has a
% regular gradient; the chain winds through space.  The rest
% angles are the chain's own bend angles and the anchor target is its
% anchored point (contactSiteB of body 0, the free tip), so every residual
% is zero up to rounding.
%
% opts fields (all optional): length (1), contactStrength (0.05),
% contactWidth (1), siteOffset (0.35, how far contactSiteA stands out along
% axisA).
function chain = chain_build(N, opts)
  if (nargin < 2)
    opts = struct();
  end
  len = chain_option(opts, 'length', 1);
  siteOffset = chain_option(opts, 'siteOffset', 0.35);

  frames = zeros(3, 3, N);
  origins = zeros(3, N);
  frames(:, :, N) = [0 1 0; 0 0 1; 1 0 0];   % columns axisA, axisB, axisC
  for b = N-1:-1:1
    i = b - 1;   % link i joins body b (0-based i) to body b+1
    w = [0.32; 0.26 + 0.08 * sin(0.7 * i); 0.38 + 0.06 * cos(0.5 * i)];
    frames(:, :, b) = frames(:, :, b+1) * chain_rotation(w);
    origins(:, b) = origins(:, b+1) - (len / 2) * frames(:, 2, b+1) - (len / 2) * frames(:, 2, b);
  end

  chain.bodyCount = N;
  chain.contactStrength = chain_option(opts, 'contactStrength', 0.05);
  chain.contactWidth = chain_option(opts, 'contactWidth', 1);
  chain.axisA = squeeze(frames(:, 1, :));
  chain.axisB = squeeze(frames(:, 2, :));
  chain.axisC = squeeze(frames(:, 3, :));
  if (N == 1)
    chain.axisA = chain.axisA(:); chain.axisB = chain.axisB(:); chain.axisC = chain.axisC(:);
  end
  chain.distalOffset = (len / 2) * chain.axisB;
  chain.proximalOffset = -(len / 2) * chain.axisB;
  chain.contactSiteA = origins + siteOffset * chain.axisA;
  chain.contactSiteB = origins + chain.proximalOffset;
  chain.bodyPose = zeros(7, N);
  chain.bodyPose(1:3, :) = origins;
  for b = 1:N
    chain.bodyPose(4:7, b) = rotation_to_quaternion(frames(:, :, b));
  end
  chain.restAngleA = zeros(1, max(N - 1, 0));
  chain.restAngleB = chain.restAngleA;
  chain.restAngleC = chain.restAngleA;
  chain.anchorTarget = chain.contactSiteB(:, 1);
  chain.clampDirections = [1 0; 0 1; 0 0];

  % With zero rest angles the module reports the bend angles themselves.
  c = chain_constraints(chain);
  cols = chain_columns(N);
  chain.restAngleA = c(cols.bendA).';
  chain.restAngleB = c(cols.bendB).';
  chain.restAngleC = c(cols.bendC).';
end


function q = rotation_to_quaternion(R)
  % Shepperd's choice of the largest component keeps the division well away from zero.
  [~, k] = max([trace(R), R(1,1), R(2,2), R(3,3)]);
  switch (k)
    case 1
      s = 2 * sqrt(1 + trace(R));
      q = [s/4; (R(3,2)-R(2,3))/s; (R(1,3)-R(3,1))/s; (R(2,1)-R(1,2))/s];
    case 2
      s = 2 * sqrt(1 + R(1,1) - R(2,2) - R(3,3));
      q = [(R(3,2)-R(2,3))/s; s/4; (R(1,2)+R(2,1))/s; (R(1,3)+R(3,1))/s];
    case 3
      s = 2 * sqrt(1 + R(2,2) - R(1,1) - R(3,3));
      q = [(R(1,3)-R(3,1))/s; (R(1,2)+R(2,1))/s; s/4; (R(2,3)+R(3,2))/s];
    otherwise
      s = 2 * sqrt(1 + R(3,3) - R(1,1) - R(2,2));
      q = [(R(2,1)-R(1,2))/s; (R(1,3)+R(3,1))/s; (R(2,3)+R(3,2))/s; s/4];
  end
end
