package {{PACKAGE}};

import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.entity.Entity;
import net.minecraft.world.entity.Mob;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.item.Items;
import net.minecraft.world.phys.Vec3;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;
import net.neoforged.neoforge.event.tick.EntityTickEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    private static boolean isMount(Entity entity) {
        return BuiltInRegistries.ENTITY_TYPE.getKey(entity.getType()).toString().equals({{ENTITY}});
    }

    @SubscribeEvent
    public static void onInteract(PlayerInteractEvent.EntityInteract event) {
        Player player = event.getEntity();
        Entity target = event.getTarget();
        if (!isMount(target) || player.isShiftKeyDown() || target.isVehicle()) {
            return;
        }
        if ({{REQUIRESADDLE}} && !event.getItemStack().is(Items.SADDLE)) {
            return;
        }
        if (player.level() instanceof ServerLevel) {
            player.startRiding(target);
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }

    @SubscribeEvent
    public static void onEntityTick(EntityTickEvent.Post event) {
        if (!(event.getEntity() instanceof Mob mount) || !isMount(mount)) {
            return;
        }
        if (!(mount.getFirstPassenger() instanceof Player rider)) {
            return;
        }
        // The rider's movement keys steer: forward and back along the rider's view, sideways to strafe.
        mount.getNavigation().stop();
        mount.setTarget(null);
        mount.setYRot(rider.getYRot());
        mount.yBodyRot = rider.getYRot();
        mount.yHeadRot = rider.getYRot();
        double speed = {{SPEED}};
        double yaw = Math.toRadians(rider.getYRot());
        double forward = rider.zza;
        double strafe = rider.xxa;
        double dx = (-Math.sin(yaw) * forward + Math.cos(yaw) * strafe) * speed;
        double dz = (Math.cos(yaw) * forward + Math.sin(yaw) * strafe) * speed;
        Vec3 motion = mount.getDeltaMovement();
        double dy = motion.y;
        double jump = {{JUMPFORCE}};
        if (jump > 0.0 && mount.onGround() && mount.horizontalCollision) {
            dy = jump;
        }
        mount.setDeltaMovement(dx, dy, dz);
    }
}
