% Checks that the example solvers do their job on small chains, which also
% proves the module's gradients right as a whole: Gauss-Newton on all
% residuals converges quadratically only when every column is exact, and the
% elastic descent holds the hard constraints only when their columns are.
% Run by CTest through octave-cli with the modules, toolbox/ and this folder
% on the path; a failed check (expect) ends octave-cli with an error.

function test_chain_problems()
  check_gradients_under_step_map();
  check_pose_recovery();
  check_pose_recovery_far();
  check_elastic_equilibrium();
  check_sqp_recipe();
  fprintf('all chain problem checks passed\n');
end

% Central differences taken through apply_chain_step must agree with the
% module's gradients, for a disturbed chain in which every block is generic.
function check_gradients_under_step_map()
  chain = chain_build(7, struct('contactStrength', 0.5, 'contactWidth', 1.5));
  chain = apply_chain_step(chain, chain_disturbance(7, 0.1, 0.1));
  [errG, errg] = chain_check_gradients(chain, true);
  expect(errG < 1e-7, 'constraint gradient differs from central differences: %.2e', errG);
  expect(errg < 1e-7, 'contact gradient differs from central differences: %.2e', errg);
end

function check_pose_recovery()
  for N = [2, 4, 9]
    reference = chain_build(N);
    disturbed = apply_chain_step(reference, chain_disturbance(N, 0.05, 0.3));
    [recovered, info] = solve_pose_recovery(disturbed, struct('maxSteps', 10, 'verbose', false));
    r = info.history;
    fprintf('  pose recovery, %d bodies: |c| = %s\n', N, sprintf('%.1e ', r));
    expect(r(end) < 1e-10, '%d bodies: residual %.2e after %d steps', N, r(end), numel(r) - 1);
    % Quadratic: r(k+1) <= C r(k)^2 on every step that starts near the
    % solution and ends above the rounding floor.  A single wrong gradient
    % entry leaves r(k+1) ~ rho r(k), which breaks this once r(k) < rho / C.
    k = find(r(1:end-1) < 0.05 & r(2:end) > 1e-13);
    expect(any(r(k) < 1e-2), '%d bodies: no step clear of the rounding floor close to the solution', N);
    constants = r(k + 1) ./ r(k) .^ 2;
    expect(all(constants < 10), '%d bodies: slower than quadratic, r(k+1)/r(k)^2 = %s', N, ...
            sprintf('%.2g ', constants));
    moved = recovered.bodyPose(1:3, :) - reference.bodyPose(1:3, :);
    expect(max(abs(moved(:))) < 1e-9, '%d bodies: recovered a different pose', N);
  end
end

% A disturbance of 0.2 rad per body over 20 bodies: plain Gauss-Newton steps
% end in a least-squares minimum of another pose (|c| stays near 0.07);
% the damped steps lead back to the chain's own pose.  A larger one ends
% stalled, and says so.
function check_pose_recovery_far()
  N = 20;
  reference = chain_build(N);
  far = apply_chain_step(reference, chain_disturbance(N, 0.2, 0.3));
  plain = far;
  for step = 1:30
    [c, G] = chain_constraints(plain);
    plain = apply_chain_step(plain, -(G.' \ c));
  end
  undamped = norm(chain_constraints(plain));
  [recovered, report] = solve_pose_recovery(far, struct('verbose', false));
  r = report.history;
  fprintf('  far disturbance, %d bodies: plain Gauss-Newton stalls at %.1e; damped: %d steps, |c| = %s\n', ...
          N, undamped, numel(r) - 1, sprintf('%.1e ', r));
  expect(undamped > 1e-3, 'the far case is no test: plain Gauss-Newton converges (%.2e)', undamped);
  expect(report.converged && r(end) < 1e-12, 'the damped steps stalled at %.2e (%s)', r(end), report.message);
  moved = recovered.bodyPose(1:3, :) - reference.bodyPose(1:3, :);
  expect(max(abs(moved(:))) < 1e-9, 'recovered another pose');
  k = find(r(1:end-1) < 0.05 & r(2:end) > 1e-13);
  expect(all(r(k + 1) ./ r(k) .^ 2 < 10), 'slower than quadratic near the pose: %s', sprintf('%.2g ', r(k + 1) ./ r(k) .^ 2));

  farther = apply_chain_step(reference, chain_disturbance(N, 0.3, 0.3));
  state = warning('off', 'chain:stalled');
  [~, report] = solve_pose_recovery(farther, struct('verbose', false));
  warning(state.state, 'chain:stalled');
  r = report.history;
  expect(~report.converged && strcmp(report.status, 'stalled') && r(end) > 1e-3, ...
         'expected a reported stall, got %s at %.2e', report.status, r(end));
  state = warning('query', 'chain:stalled');
  warning('error', 'chain:stalled');   % the warning, caught as an error
  id = '';
  try
    solve_pose_recovery(farther, struct('verbose', false));
  catch failure
    id = failure.identifier;
  end
  warning(state.state, 'chain:stalled');
  expect(strcmp(id, 'chain:stalled'), 'a stall raised no warning');
  fprintf('  farther disturbance: %s\n', report.message);
end

function check_elastic_equilibrium()
  N = 8;
  rest = chain_build(N, struct('contactStrength', 0.02, 'contactWidth', 1.5));
  [settled, h] = solve_elastic_equilibrium(rest, rest.anchorTarget + [1; 1; 1], struct('verbose', false));
  fprintf('  elastic chain, %d bodies: %d steps, energy %.6f -> %.6f, projected gradient %.1e -> %.1e\n', ...
          N, numel(h.energy) - 1, h.energy(1), h.energy(end), h.projectedGradient(1), h.projectedGradient(end));
  expect(all(diff(h.energy) <= 0), 'energy rose at step %d', find(diff(h.energy) > 0, 1));
  expect(h.energy(end) < h.energy(1) / 2, 'energy barely fell: %.6f -> %.6f', h.energy(1), h.energy(end));
  expect(max(h.hardNorm) < 1e-8, 'hard residual reached %.2e', max(h.hardNorm));
  expect(h.projectedGradient(end) < 1e-6 * h.projectedGradient(1), ...
          'projected gradient only fell from %.2e to %.2e', h.projectedGradient(1), h.projectedGradient(end));
  c = chain_constraints(settled);
  expect(norm(settled.contactSiteB(:, 1) - rest.anchorTarget - [1; 1; 1]) < 1e-8, 'the tip missed its target');
  expect(numel(c) == 6 * N + 3, 'residual count %d', numel(c));
end

% Octave's sqp owns fixed coordinates x; fed with the module's gradients
% pulled back to x, it must end on the hard constraints at a point where the
% projected gradient vanishes.
function check_sqp_recipe()
  N = 6;
  rest = chain_build(N, struct('contactStrength', 0.02, 'contactWidth', 1.5));
  target = rest.anchorTarget + [0.5; 0.5; 0.5];
  [settled, info] = solve_elastic_sqp(rest, target);
  quiet = warning('off', 'chain:stepLimit');
  [~, h] = solve_elastic_equilibrium(settled, target, struct('stages', 1, 'maxSteps', 0, 'verbose', false));
  [~, start] = solve_elastic_equilibrium(rest, target, struct('maxSteps', 0, 'verbose', false));
  warning(quiet.state, 'chain:stepLimit');
  fprintf('  sqp, %d bodies: exit code %d, |c_hard| = %.1e, projected gradient %.1e (at the start %.1e)\n', ...
          N, info.exitCode, h.hardNorm, h.projectedGradient, start.projectedGradient);
  expect(any(info.exitCode == [101, 104]), 'sqp ended with exit code %d', info.exitCode);
  % The code comes with its meaning, in the words of help sqp.
  words = {101, 'the algorithm terminated normally'; 104, 'the stepsize has become too small'};
  expected = sprintf('sqp exit %d: %s', info.exitCode, words{[words{:, 1}] == info.exitCode, 2});
  expect(strncmp(info.exitMeaning, expected, numel(expected)), 'exit %d explained as "%s"', info.exitCode, ...
         info.exitMeaning);
  [~, cut] = solve_elastic_sqp(rest, target, struct('maxSteps', 1));
  expect(cut.exitCode == 103 && ~isempty(strfind(cut.exitMeaning, 'the maximum number of iterations')), ...
         'sqp stopped after 1 iteration: exit %d, "%s"', cut.exitCode, cut.exitMeaning);
  expect(info.converged, 'sqp''s answer did not verify: %s', info.message);
  expect(h.hardNorm < 1e-8, 'sqp left the hard constraints: %.2e', h.hardNorm);
  expect(h.projectedGradient < 1e-5 * start.projectedGradient, 'sqp stopped short of an equilibrium');
end
