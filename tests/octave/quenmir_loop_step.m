function chain = quenmir_loop_step(chain, dq)
% QUENMIR_LOOP_STEP  The chain's motion as a plain Octave loop over the
% bodies, written from its definition and independent of the module: the
% reference that quenmir_step is held to (to rounding).
N = chain.bodyCount;
dq = dq(:);
for b = 1:N
    t = dq(6*b-5:6*b-3);
    w = dq(6*b-2:6*b);
    R = rotation(w);
    origin = chain.bodyPose(1:3, b);
    chain.bodyPose(1:3, b) = origin + t;
    chain.axisA(:, b) = R * chain.axisA(:, b);
    chain.axisB(:, b) = R * chain.axisB(:, b);
    chain.axisC(:, b) = R * chain.axisC(:, b);
    chain.distalOffset(:, b) = R * chain.distalOffset(:, b);
    chain.proximalOffset(:, b) = R * chain.proximalOffset(:, b);
    chain.contactSiteA(:, b) = origin + t + R * (chain.contactSiteA(:, b) - origin);
    chain.contactSiteB(:, b) = origin + t + R * (chain.contactSiteB(:, b) - origin);
    chain.bodyPose(4:7, b) = product(rotationQuaternion(w), chain.bodyPose(4:7, b));
end
end

function R = rotation(w)
t = norm(w);
W = [0, -w(3), w(2); w(3), 0, -w(1); -w(2), w(1), 0];
if t == 0
    R = eye(3);
    return;
end
h = sin(t / 2) / t;
R = eye(3) + (sin(t) / t) * W + (2 * h * h) * (W * W);
end

function q = rotationQuaternion(w)
t = norm(w);
if t == 0
    q = [1; 0; 0; 0];
else
    q = [cos(t / 2); (sin(t / 2) / t) * w];
end
end

function q = product(p, r)
q = [p(1)*r(1) - dot(p(2:4), r(2:4));
     p(1)*r(2:4) + r(1)*p(2:4) + cross(p(2:4), r(2:4))];
q = q / norm(q);
end
