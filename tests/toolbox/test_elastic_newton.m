% Checks the Newton-KKT elastic solver on small chains: it reaches a
% relative KKT residual of 1e-10 with a quadratic last step (which it does only when
% quenmir_hessian is the exact Hessian of the Lagrangian and the multipliers
% carry the right sign), the merit falls at every accepted step, and the
% hard constraints end at rounding level.  The chains: winding chains of 5,
% 12 and 40 bodies, a nearly straight chain (bend angles of a few
% hundredths of a radian) and a chain with strong contact.  Run by CTest
% through octave-cli with the module folder and toolbox/ on the path.

function test_elastic_newton()
  check_convergence_table();
  check_against_variants();
  fprintf('all Newton checks passed\n');
end

function check_convergence_table()
  % The nearly straight chain may end at a saddle point that no move along
  % its negative curvature leaves downhill (which one the path reaches
  % depends on the inertia correction's steps): a KKT point all the same,
  % reported as status 'saddle'.
  cases = {
    'winding, 5 bodies',          chain_build(5, struct('contactStrength', 0.05, 'contactWidth', 1)),  [0.4; -0.3; 0.5], 'converged'
    'winding, 12 bodies',         chain_build(12, struct('contactStrength', 0.02, 'contactWidth', 1.5)), [1; 1; 1], 'converged'
    'winding, 40 bodies',         chain_prestress(chain_build(40, struct('contactStrength', 0.02, 'contactWidth', 0.75)), 1), [2; -1; 1.5], 'converged'
    'nearly straight, 20 bodies', straight_chain(20, 0.03), [0.5; 2; -1], {'converged', 'saddle'}
    'strong contact, 10 bodies',  chain_build(10, struct('contactStrength', 2, 'contactWidth', 1.5)), [1; -1; 0.5], 'converged'
  };
  warning('off', 'chain:saddle');
  restore = onCleanup(@() warning('on', 'chain:saddle'));
  for k = 1:size(cases, 1)
    [name, rest, move, status] = cases{k, :};
    % (The strong-contact chain takes the most steps: its solve goes on past
    % the nearer minimum of energy 1.24 to one of 0.85.)
    [settled, info] = solve_elastic_newton(rest, rest.anchorTarget + move, struct('verbose', false, 'tolerance', 1e-12, 'maxSteps', 150));
    r = info.kkt(info.stage == max(info.stage));
    fprintf('  %-28s steps %s, last stage KKT %s\n', name, mat2str(info.steps), sprintf('%.1e ', r));
    expect(any(strcmp(info.status, status)), '%s: ended %s: %s', name, info.status, info.message);
    expect(info.kkt(end) <= 1e-10, '%s: KKT residual %.2e', name, info.kkt(end));
    % Quadratic: of the last two steps that end above the rounding floor,
    % one started close to the solution and has r(k+1) <= C r(k)^2; a wrong
    % Hessian entry converges only linearly, r(k+1) ~ rho r(k), which breaks
    % the bound for both once r(k) < rho / C.  (Not always the last one: the
    % nearly straight chain ends at a saddle point, where a plain step whose
    % own curvature is negative is refused and the last step is regularised.)
    last = find(r(2:end) > 1e-13, 2, 'last');
    % (info.kkt is relative: residuals over the rod length and the largest
    % force in play.)
    expect(~isempty(last) && r(last(end)) < 1e-2, '%s: no last step between 1e-2 and the rounding floor', name);
    rate = r(last + 1) ./ r(last) .^ 2;
    expect(min(rate) < 1e3, '%s: slower than quadratic, r(k+1)/r(k)^2 = %s', name, mat2str(rate, 2));
    expect(all(info.meritChange < 0), '%s: the merit rose at step %d', name, find(info.meritChange >= 0, 1));
    c = chain_constraints(settled);
    cols = chain_columns(rest.bodyCount);
    expect(norm(c(cols.hard), inf) < 1e-12, '%s: hard residual %.2e', name, norm(c(cols.hard), inf));
    expect(norm(settled.contactSiteB(:, 1) - rest.anchorTarget - move) < 1e-12, '%s: the tip missed its target', name);
  end
end

% The options that change the path but not the problem lead to the same
% equilibrium: joints left open between steps, no corrections of poorly
% predicted steps, the move in stages.
function check_against_variants()
  rest = chain_build(7, struct('contactStrength', 0.5, 'contactWidth', 1.5));
  target = rest.anchorTarget + [0.5; 0.5; -0.5];
  quiet = struct('verbose', false);
  reference = solve_elastic_newton(rest, target, quiet);
  variants = {struct('verbose', false, 'closeJoints', false), ...
              struct('verbose', false, 'secondOrder', false), ...
              struct('verbose', false, 'stages', 3, 'stageTolerance', 1e-10), ...
              struct('verbose', false, 'maxTurn', 0.2)};
  for k = 1:numel(variants)
    [other, info] = solve_elastic_newton(rest, target, variants{k});
    expect(info.converged, 'variant %d: a stage stopped: %s', k, strjoin(info.reasons, ', '));
    moved = other.bodyPose(1:3, :) - reference.bodyPose(1:3, :);
    expect(max(abs(moved(:))) < 1e-8, 'variant %d: a different equilibrium, origins %.1e apart', k, max(abs(moved(:))));
  end
end

% A chain whose links turn the frame by the small rotation angle about a
% fixed oblique axis: every bend angle is about angle, far from the
% winding chains of chain_build.
function chain = straight_chain(N, angle)
  chain = chain_build(N, struct('contactStrength', 0.05, 'contactWidth', 1));
  turn = chain_rotation(angle * [0.6; 0.48; 0.64]);
  frame = [chain.axisA(:, N), chain.axisB(:, N), chain.axisC(:, N)];
  origin = chain.bodyPose(1:3, N);
  for b = N-1:-1:1
    previous = frame;
    frame = previous * turn;
    origin = origin - 0.5 * previous(:, 2) - 0.5 * frame(:, 2);
    chain.axisA(:, b) = frame(:, 1);
    chain.axisB(:, b) = frame(:, 2);
    chain.axisC(:, b) = frame(:, 3);
    chain.bodyPose(1:3, b) = origin;
  end
  chain.distalOffset = 0.5 * chain.axisB;
  chain.proximalOffset = -0.5 * chain.axisB;
  chain.contactSiteA = chain.bodyPose(1:3, :) + 0.35 * chain.axisA;
  chain.contactSiteB = chain.bodyPose(1:3, :) + chain.proximalOffset;
  chain.anchorTarget = chain.contactSiteB(:, 1);
  % At rest: every rest angle the unsigned angle between the same axes of
  % the link's two bodies, measured here apart from the module.
  between = @(u, v) atan2(sqrt(sum(cross(u(:, 1:N-1), v(:, 2:N)) .^ 2, 1)), dot(u(:, 1:N-1), v(:, 2:N)));
  chain.restAngleA = between(chain.axisA, chain.axisA);
  chain.restAngleB = between(chain.axisB, chain.axisB);
  chain.restAngleC = between(chain.axisC, chain.axisC);
  c = chain_constraints(chain);
  expect(norm(c(chain_columns(N).bend), inf) < 1e-14, 'the straight chain is not at rest: bend residual %.1e', ...
         norm(c(chain_columns(N).bend), inf));
end
