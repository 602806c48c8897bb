% APPLY_CHAIN_STEP  Move the chain by the generalized step dq (6N x 1).
%
%   chain = apply_chain_step(chain, dq)
%
% Body b owns dq(6b+1:6b+6): a translation t of its origin, then a rotation
% vector w about its origin, both in world coordinates.  The origin moves
% by t; the axes and joint offsets turn by the exact rotation R(w); the
% contact sites, as points fixed on the body, turn by R(w) about the old
% origin and move with it.  These are the motions whose first-order terms the
% module's gradients describe, so a Newton step taken through this map
% converges quadratically.  Rows 4..7 of bodyPose keep the body's orientation
% as a unit quaternion (w, x, y, z); the module never reads them.
function chain = apply_chain_step(chain, dq)
  N = chain.bodyCount;
  if (numel(dq) ~= 6 * N)
    error('apply_chain_step: dq must hold 6N = %d values, got %d', 6 * N, numel(dq));
  end
  dq = dq(:);
  for b = 1:N
    t = dq(6*b-5:6*b-3);
    w = dq(6*b-2:6*b);
    R = chain_rotation(w);
    origin = chain.bodyPose(1:3, b);
    chain.bodyPose(1:3, b) = origin + t;
    chain.axisA(:, b) = R * chain.axisA(:, b);
    chain.axisB(:, b) = R * chain.axisB(:, b);
    chain.axisC(:, b) = R * chain.axisC(:, b);
    chain.distalOffset(:, b) = R * chain.distalOffset(:, b);
    chain.proximalOffset(:, b) = R * chain.proximalOffset(:, b);
    chain.contactSiteA(:, b) = origin + t + R * (chain.contactSiteA(:, b) - origin);
    chain.contactSiteB(:, b) = origin + t + R * (chain.contactSiteB(:, b) - origin);
    chain.bodyPose(4:7, b) = quaternion_product(rotation_quaternion(w), chain.bodyPose(4:7, b));
  end
end

function q = rotation_quaternion(w)
  t = norm(w);
  if (t == 0)
    q = [1; 0; 0; 0];
  else
    q = [cos(t / 2); (sin(t / 2) / t) * w];
  end
end

function q = quaternion_product(p, r)
  q = [p(1)*r(1) - dot(p(2:4), r(2:4));
       p(1)*r(2:4) + r(1)*p(2:4) + cross(p(2:4), r(2:4))];
  q = q / norm(q);
end
